// Feeds arbitrary bytes, as a directory and a name, to the handling of names in both code pages:
// the character lengths, the last whole character, lower-casing, the way to and from Qt, and the
// full path of a listed name. Every sanitizer report is a finding, and so is a broken promise
// of those functions (a character of no bytes or reaching past the end, a full path that lost a
// part, a CP932 lower-casing that changed the length).

#include "FuzzSupport.h"
#include "browsing/FullPath.h"
#include "platform/text/qt/QtStrings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {
using quillbeck::text::CodePage;

void check(bool promise) {
    if (!promise) {
        __builtin_trap();
    }
}

void walkCharacters(std::string_view text, CodePage page) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = quillbeck::text::charLength(text, at, page);
        check(length >= 1 && length <= text.size() - at);
        at += length;
    }
    const std::size_t last = quillbeck::text::lastCharStart(text, page);
    if (text.empty()) {
        check(last == std::string_view::npos);
        return;
    }
    check(last < text.size());
    check(quillbeck::text::charLength(text, last, page) <= text.size() - last);
}

void handleName(const std::string& directory, const std::string& name, CodePage page) {
    quillbeck::text::ScopedCodePage codePage(page);
    walkCharacters(directory, page);
    walkCharacters(name, page);
    const std::string lower = quillbeck::text::lowerCase(name, page);
    if (page == CodePage::Cp932) {
        check(lower.size() == name.size());
    }
    (void)quillbeck::text::fromQString(quillbeck::text::toQString(name, page), page);
    const std::string path = quillbeck::fullPath(directory, name);
    check(path.size() >= directory.size() + name.size());
    check(path.compare(0, directory.size(), directory) == 0);
    check(path.compare(path.size() - name.size(), name.size(), name) == 0);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillbeck::fuzzing::quietQt();
    return 0;
}

// The bytes before the first 0 byte are the directory, the rest the name (as a file system
// holds no 0 byte in a name).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string directory(input.substr(0, split));
    const std::string name(split == std::string_view::npos ? std::string_view{} : input.substr(split + 1));
    handleName(directory, name, CodePage::Utf8);
    handleName(directory, name, CodePage::Cp932);
    return 0;
}
