#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Text as the program holds it: bytes in the system code page, which is UTF-8 unless the
// locale's codeset is Shift-JIS (CP932). Paths are bytes too and are never re-encoded; Qt's
// text exists only at a widget's edge.
namespace quillbeck::text {

enum class CodePage { Utf8, Cp932 };

// The code page of the locale in force (read once, after setlocale), unless a test chose one.
CodePage systemCodePage();

// Makes the code page a fixed one while it lives; for tests.
class ScopedCodePage {
public:
    explicit ScopedCodePage(CodePage page);
    ~ScopedCodePage();
    ScopedCodePage(const ScopedCodePage&) = delete;
    ScopedCodePage& operator=(const ScopedCodePage&) = delete;

private:
    bool hadOverride_;
    CodePage previous_;
};

// Length in bytes of the character that starts at `index` (at least 1, never past the end).
// A byte that starts no valid character counts as a character of its own.
std::size_t charLength(std::string_view text, std::size_t index, CodePage page = systemCodePage());

// Byte index at which the last whole character starts; npos for empty text.
std::size_t lastCharStart(std::string_view text, CodePage page = systemCodePage());

// Lower-cased text. UTF-8: Unicode simple case mapping per character; CP932: A-Z only.
// Bytes that form no valid character stay as they are.
std::string lowerCase(std::string_view text, CodePage page = systemCodePage());

// The value of one hexadecimal digit (0-9, a-f, A-F), as escapes in names and addresses use them.
std::optional<int> hexDigitValue(char c);

// Conversions at the edges: UTF-8 literals into the code page, and text out of it as UTF-8 (for
// a widget's edge, see platform/text/qt/QtStrings.h). A character with no place in the target
// becomes "?".
std::string fromUtf8(std::string_view utf8, CodePage page = systemCodePage());
std::string toUtf8(std::string_view text, CodePage page = systemCodePage());

// UTF-16 code units (as Windows files store names) as UTF-8; a surrogate without its pair
// becomes U+FFFD, so any units give valid text.
std::string utf8FromUtf16(std::span<const std::uint16_t> units);

}  // namespace quillbeck::text
