/*
 * Sorts short lists of file names under a chosen default locale and compares the resulting order
 * by bytes. The sort takes its locale from Qt's process-wide default, so a scoped object sets it
 * before sorting and puts the old one back. Shared cases run under both the C locale and US
 * English, and accented names then show where the two differ.
 */
#include "platform/text/LocaleSort.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace quillbeck::platform {
namespace {

class ScopedDefaultLocale {
public:
    // A default-constructed QLocale is a copy of the current default, and members are initialised
    // before this body runs, so previous_ already holds the old locale when the new one is set.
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
    // Where names match but for case, the lower byte goes first: "A" is 0x41 and "a" is 0x61.
    // Likewise 0xFE precedes 0xFF, though neither byte is valid UTF-8.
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
    // The accented letter is U+00E9, above "f" at U+0066, so comparing by character value puts it
    // last.
    expectSorted({{"accents after ASCII", {"f", "\xC3\xA9", "e"}, {"e", "f", "\xC3\xA9"}}}, "C");
}

TEST(LocaleSortTest, ALanguageSortsAsItsReadersExpect) {
    ScopedDefaultLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    expectSorted(commonCases(), "en_US");
    expectSorted({{"accented letter beside its base", {"f", "\xC3\xA9", "e"}, {"e", "\xC3\xA9", "f"}},
                  {"accented capital too", {"f", "\xC3\x89", "e"}, {"e", "\xC3\x89", "f"}}},
                 "en_US");
}

TEST(LocaleSortTest, KeepsTheBytesAndShowsTheirText) {
    const auto sorted = sortForDisplay({"caf\xC3\xA9.ico", "bad\xFF.ico"});
    // ASSERT leaves the test here on a wrong size, before the indexing below could run past the
    // end.
    ASSERT_EQ(sorted.size(), 2U);
    EXPECT_EQ(sorted[0].bytes, "bad\xFF.ico");
    EXPECT_EQ(sorted[0].text, QString::fromUtf8("bad\xEF\xBF\xBD.ico"));  // shown with a replacement mark
    EXPECT_EQ(sorted[1].text, QString::fromUtf8("caf\xC3\xA9.ico"));
}

}  // namespace
}  // namespace quillbeck::platform
