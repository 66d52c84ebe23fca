/*
 * Checks text handling that depends on the code page: finding the last character, lowering case
 * and converting to and from UTF-8. These calls are given their page as an argument, so the tests
 * need no shared setting. Malformed input is covered as well, since the functions must give a
 * defined result for it: a stray byte is kept or counted alone, and an unpaired UTF-16 surrogate
 * is replaced.
 */
#include "platform/text/Text.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillbeck::text {
namespace {

struct LastCharCase {
    const char* name;
    std::string text;
    CodePage page;
    std::size_t expected;
};

TEST(TextTest, LastCharStartCountsDoubleByteCharactersAsOne) {
    // The expected value is the byte offset where the last character starts, or npos for empty
    // text. In "a\x95\x5C" the final byte equals a backslash but belongs to the character starting
    // at 1. An incomplete UTF-8 sequence is not grouped: in "ab\xE3\x80" the last byte counts by
    // itself, at 3.
    const LastCharCase cases[] = {
        {"empty", "", CodePage::Utf8, std::string_view::npos},
        {"ascii", "abc", CodePage::Utf8, 2},
        {"utf8 ideographic full stop", "ab\xE3\x80\x82", CodePage::Utf8, 2},
        {"utf8 broken tail byte", "ab\xE3\x80", CodePage::Utf8, 3},
        {"cp932 kanji ending in 0x5C", "a\x95\x5C", CodePage::Cp932, 1},
        {"cp932 full stop", "a\x81\x42", CodePage::Cp932, 1},
        {"cp932 lone lead byte", "a\x81", CodePage::Cp932, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lastCharStart(c.text, c.page), c.expected) << c.name;
    }
}

TEST(TextTest, LowerCaseFollowsTheCodePage) {
    EXPECT_EQ(lowerCase(".ICO", CodePage::Utf8), ".ico");
    EXPECT_EQ(lowerCase("\xC3\x84.DlL", CodePage::Utf8), "\xC3\xA4.dll");          // Ä becomes ä
    EXPECT_EQ(lowerCase("\xFF.EXE", CodePage::Utf8), "\xFF.exe");                  // invalid byte kept
    EXPECT_EQ(lowerCase("\xCE\xA3\xD0\x96", CodePage::Utf8), "\xCF\x83\xD0\xB6");  // Σ Ж become σ ж
    // Unicode's simple mapping lowers the dotted capital I to a plain i, whatever the locale.
    EXPECT_EQ(lowerCase("\xC4\xB0I", CodePage::Utf8), "ii");
    // In CP932 only A-Z change, and the second byte of a double-byte character is never touched.
    EXPECT_EQ(lowerCase("\x83\x41.ICO", CodePage::Cp932), "\x83\x41.ico");
}

TEST(TextTest, ConvertsMessagesIntoCp932) {
    EXPECT_EQ(fromUtf8("\xE3\x80\x82", CodePage::Cp932), "\x81\x42");
    EXPECT_EQ(toUtf8("\x81\x42", CodePage::Cp932), "\xE3\x80\x82");
    // These two bytes are not valid UTF-8, so their unchanged return shows that nothing is checked
    // or repaired on this path.
    EXPECT_EQ(toUtf8("\xFF\xFE", CodePage::Utf8), "\xFF\xFE") << "UTF-8 text is passed as it is";
}

TEST(TextTest, Utf16NamesBecomeValidUtf8) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> units;
        std::string expected;
    };
    // A pair combines as 0x10000 + (0xD83D - 0xD800) * 0x400 + (0xDE00 - 0xDC00) = 0x1F600, four
    // bytes in UTF-8. With two high surrogates in a row only the first is replaced (EF BF BD is
    // U+FFFD); the second must stay available to pair with the low one.
    const Case cases[] = {
        {"ascii", {'I', 'C', 'O'}, "ICO"},
        {"two and three bytes", {0x00C4, 0x3002}, "\xC3\x84\xE3\x80\x82"},
        {"a pair of surrogates", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"a high surrogate at the end", {'a', 0xD83D}, "a\xEF\xBF\xBD"},
        {"a low surrogate alone",
         {0xDE00, 'a'},
         "\xEF\xBF\xBD"
         "a"},
        {"two high surrogates", {0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8FromUtf16(c.units), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quillbeck::text
