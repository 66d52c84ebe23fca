#include "platform/system/Diagnostics.h"

#include "platform/text/Text.h"

#include <cstdio>
#include <utility>

namespace quillbeck::platform {

namespace {
std::string& diagnosticName() {
    static std::string name;
    return name;
}

// C0 and C1 control characters and DEL. A terminal takes the C1 byte 0x9B, alone or as U+009B,
// as the start of a control sequence, as it takes ESC [. A byte of 0x80 to 0x9F that is part of
// a character (the second byte of a UTF-8 or CP932 character) is none.
bool isControlCharacter(std::string_view character, text::CodePage page) {
    constexpr unsigned char kC1First = 0x80;
    constexpr unsigned char kC1Last = 0x9F;
    constexpr unsigned char kUtf8C1Lead = 0xC2;
    const auto first = static_cast<unsigned char>(character.front());
    if (character.size() == 1) {
        return first < 0x20 || first == 0x7F || (first >= kC1First && first <= kC1Last);
    }
    return page == text::CodePage::Utf8 && character.size() == 2 && first == kUtf8C1Lead &&
           static_cast<unsigned char>(character[1]) <= kC1Last;
}
}  // namespace

std::string setDiagnosticName(std::string name) {
    return std::exchange(diagnosticName(), std::move(name));
}

void writeDiagnostic(std::string_view text) noexcept {
    // When standard error itself fails there is nobody left to tell, so what fprintf returns is
    // of no use.
    const std::string& name = diagnosticName();
    if (!name.empty()) {
        static_cast<void>(std::fprintf(stderr, "%.*s: ", static_cast<int>(name.size()), name.data()));
    }
    static_cast<void>(std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data()));
}

std::string oneLine(std::string_view text) {
    const text::CodePage page = text::systemCodePage();
    std::string line;
    line.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = text::charLength(text, at, page);
        const std::string_view character = text.substr(at, length);
        if (isControlCharacter(character, page)) {
            line += '?';
        } else {
            line += character;
        }
        at += length;
    }
    return line;
}

}  // namespace quillbeck::platform
