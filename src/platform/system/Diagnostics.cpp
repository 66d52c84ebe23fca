#include "platform/system/Diagnostics.h"

#include <cstdio>
#include <utility>

namespace quillbeck::platform {

namespace {
std::string& diagnosticName() {
    static std::string name;
    return name;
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
    std::string line(text);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return line;
}

}  // namespace quillbeck::platform
