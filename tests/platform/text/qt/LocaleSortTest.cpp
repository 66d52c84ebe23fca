/*
 * Checks the display order of file names, and beneath it the sort of plain names and the key it
 * compares. Short lists are sorted under a chosen default locale, which a scoped object sets and
 * later restores. A long generated list is then compared with an independent sort using the same
 * key function, and the key itself is checked last, under more than one code page.
 */
#include "platform/text/Text.h"
#include "platform/text/qt/LocaleSort.h"

#include <QLocale>
#include <algorithm>
#include <gtest/gtest.h>

namespace quillbeck::platform {
namespace {

class ScopedDefaultLocale {
public:
    // The old default is already in previous_ at this point, because that member is constructed
    // before the body changes the default.
    explicit ScopedDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedDefaultLocale() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

std::vector<std::string> bytesOf(const std::vector<DisplayName>& names) {
    std::vector<std::string> bytes;
    for (const DisplayName& name : names) {
        bytes.push_back(name.bytes);
    }
    return bytes;
}

struct SortCase {
    const char* name;
    std::vector<std::string> input;
    std::vector<std::string> expected;
};

void expectSorted(const std::vector<SortCase>& cases, const char* locale) {
    for (const SortCase& c : cases) {
        EXPECT_EQ(bytesOf(sortForDisplay(c.input)), c.expected) << locale << ": " << c.name;
    }
}

// Cases that read the same in every locale.
const std::vector<SortCase>& commonCases() {
    // The expected orders hold under both locales used below, so a case belongs here only if its
    // names do not depend on a language's rules for accents.
    static const std::vector<SortCase> cases = {
        {"case is ignored", {"Zeta.ico", "alpha.ico", "Beta.ico"}, {"alpha.ico", "Beta.ico", "Zeta.ico"}},
        {"equal but for case: bytes decide", {"b", "B", "a", "A"}, {"A", "a", "B", "b"}},
        {"prefix first", {"app.exe", "app"}, {"app", "app.exe"}},
        {"invalid text: bytes decide", {"x\xFF", "x\xFE"}, {"x\xFE", "x\xFF"}},
        {"empty", {}, {}},
    };
    return cases;
}

TEST(LocaleSortTest, CLocaleComparesCharactersIgnoringCase) {
    ScopedDefaultLocale locale(QLocale::c());
    expectSorted(commonCases(), "C");
    expectSorted({{"accents after ASCII", {"f", "\xC3\xA9", "e"}, {"e", "f", "\xC3\xA9"}}}, "C");
}

TEST(LocaleSortTest, ALanguageSortsAsItsReadersExpect) {
    ScopedDefaultLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    expectSorted(commonCases(), "en_US");
    // English collation treats the accent as a lesser difference than the letter, so both forms of
    // accented e fall before "f", unlike in the C locale.
    expectSorted({{"accented letter beside its base", {"f", "\xC3\xA9", "e"}, {"e", "\xC3\xA9", "f"}},
                  {"accented capital too", {"f", "\xC3\x89", "e"}, {"e", "\xC3\x89", "f"}}},
                 "en_US");
}

TEST(LocaleSortTest, KeepsTheBytesAndShowsTheirText) {
    const auto sorted = sortForDisplay({"caf\xC3\xA9.ico", "bad\xFF.ico"});
    ASSERT_EQ(sorted.size(), 2U);
    EXPECT_EQ(sorted[0].bytes, "bad\xFF.ico");
    EXPECT_EQ(sorted[0].text, QString::fromUtf8("bad\xEF\xBF\xBD.ico"));  // shown with a replacement mark
    EXPECT_EQ(sorted[1].text, QString::fromUtf8("caf\xC3\xA9.ico"));
}

// Long lists are sorted in parts at once and merged: the order must be the one a plain sort by
// key, then bytes, gives. The names share long beginnings, differ in case and in characters
// whose lower case is longer or shorter than they are, and some are not valid text.
TEST(LocaleSortTest, ALongListSortsAsAShortOneDoes) {
    // The reference order below compares keys byte by byte, which is no language's collation, so
    // the C locale has to be in force.
    ScopedDefaultLocale locale(QLocale::c());
    // U+023A, in "\xC8\xBAx", takes two bytes in UTF-8 while its lower case U+2C65 takes three, so
    // a key can be longer than its name.
    const std::vector<std::string> stems = {
        "Report",        "report",      "\xC4\xB0stanbul", "istanbul", "\xC8\xBAx",
        "\xE2\xB1\xA5x", "caf\xC3\xA9", "bad\xFF",         "B",        "b"};
    std::vector<std::string> names;
    for (int i = 0; i < 30000; ++i) {
        // 7919 and 30000 share no factor, so the remainder takes each value from 0 to 29999 once,
        // in scattered order, and no two names are equal. The largest product, 29999 * 7919, is
        // about 238 million and fits an int.
        names.push_back(stems[static_cast<std::size_t>(i) % stems.size()] +
                        std::to_string((i * 7919) % 30000));
    }
    std::vector<std::string> expected = names;
    // Bytes are compared only when the keys are equal. std::string compares char as unsigned, so
    // 0xFF ranks above ASCII whether or not char is signed.
    std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        const std::string keyA = caseInsensitiveKey(a);
        const std::string keyB = caseInsensitiveKey(b);
        return keyA != keyB ? keyA < keyB : a < b;
    });
    const SortedNames sorted = sortNames(names);
    // The flag is checked apart from the names, as the order could be right while the flag
    // reported otherwise.
    EXPECT_TRUE(sorted.inKeyOrder);
    EXPECT_EQ(sorted.names, expected);
}

TEST(LocaleSortTest, TheKeyIsTheLowerCasedTextAsUtf8) {
    EXPECT_EQ(caseInsensitiveKey("MiXed.ICO"), "mixed.ico");
    EXPECT_EQ(caseInsensitiveKey("\xC3\x84rger"), "\xC3\xA4rger");
    // From here to the end of the test the input is read as CP932, so the bytes 93 FA become one
    // character, U+65E5, and the key holds its three UTF-8 bytes. The two checks above run before
    // the page is changed.
    const text::ScopedCodePage shiftJis(text::CodePage::Cp932);
    EXPECT_EQ(caseInsensitiveKey("A\x93\xFA"), "a\xE6\x97\xA5");  // 日 keeps its place among characters
}

}  // namespace
}  // namespace quillbeck::platform
