#include "browsing/TypeAhead.h"
#include "platform/text/Text.h"

#include <gtest/gtest.h>

namespace quillbeck {
namespace {

using std::chrono::milliseconds;

// Names and typed text are written in UTF-8 and turned into the case's code page.
std::vector<std::string> inCodePage(const std::vector<std::string>& utf8) {
    std::vector<std::string> converted;
    for (const std::string& text : utf8) {
        converted.push_back(text::fromUtf8(text));
    }
    return converted;
}

struct Key {
    int pauseMs;
    std::string typed;    // "\b" for Backspace
    const char* selects;  // none: the selection stays as it was
};

struct KeysCase {
    const char* name;
    text::CodePage page;
    std::vector<std::string> names;
    std::vector<Key> keys;
};

TEST(TypeAheadKeysTest, PrefixGrowsWithinTheWindowAndSelectsTheFirstMatch) {
    const char* nihon = "\xE6\x97\xA5\xE6\x9C\xAC.ico";  // 日本.ico
    const char* nikki = "\xE6\x97\xA5\xE8\xA8\x98.txt";  // 日記.txt
    const std::string hi = "\xE6\x97\xA5";               // 日
    const std::string ki = "\xE8\xA8\x98";               // 記
    const KeysCase cases[] = {
        {"UTF-8",
         text::CodePage::Utf8,
         {"Alpha.ico", "apple.exe", "Banana.dll", "band.txt", "cherry", nihon, nikki},
         {
             {0, "b", "Banana.dll"},
             {100, "A", "Banana.dll"},  // case is ignored; the same row selects again
             {100, "nd", "band.txt"},
             {100, "x", nullptr},  // matches nothing: nothing changes
             {100, "\b", "band.txt"},
             {499, "\b", "Banana.dll"},  // just inside the window
             {500, "c", "cherry"},       // just outside it: a new prefix
             {100, "\b", "Alpha.ico"},   // an empty prefix selects the first row
             {100, "\b", "Alpha.ico"},
             {600, hi, nihon},
             {100, ki, nikki},
             {100, "\b", nihon},  // the whole character goes
             {100, ki, nikki},
             {700, "\b", "Alpha.ico"},  // after a pause, Backspace empties the prefix too
         }},
        {"Shift-JIS",
         text::CodePage::Cp932,
         {nihon, nikki, "a.txt"},
         {
             {0, hi + ki, nikki},
             {100, "\b", nihon},  // a double-byte character goes whole
             {100, "\b", "a.txt"},
         }},
    };
    for (const KeysCase& c : cases) {
        const text::ScopedCodePage page(c.page);
        const platform::SortedNames rows = platform::sortNames(inCodePage(c.names));
        TypeAhead typeAhead;
        milliseconds now{100000};
        for (const Key& key : c.keys) {
            now += milliseconds(key.pauseMs);
            const auto selection = key.typed == "\b" ? typeAhead.backspace(now, rows)
                                                     : typeAhead.type(text::fromUtf8(key.typed), now, rows);
            const std::string step =
                std::string(c.name) + " +" + std::to_string(key.pauseMs) + "ms " + key.typed;
            if (key.selects == nullptr) {
                EXPECT_EQ(selection, std::nullopt) << step;
                continue;
            }
            ASSERT_TRUE(selection && selection->row) << step;
            EXPECT_EQ(rows.names.at(static_cast<std::size_t>(*selection->row)), text::fromUtf8(key.selects))
                << step;
        }
    }
}

TEST(TypeAheadKeysTest, InAnEmptyListBackspaceSelectsNoRowAndTypingNothing) {
    const platform::SortedNames none;
    TypeAhead typeAhead;
    EXPECT_EQ(typeAhead.backspace(milliseconds(0), none), TypeAhead::Selection{std::nullopt});
    EXPECT_EQ(typeAhead.type("a", milliseconds(100), none), std::nullopt);
}

// The search finds its row without reading every name; whatever way it takes, the row must be
// the first whose lower-cased name begins with the lower-cased prefix, as a plain walk over the
// rows finds it.
std::optional<int> firstRowByWalking(const std::vector<std::string>& names, const std::string& prefix) {
    const std::string wanted = text::lowerCase(prefix);
    for (std::size_t row = 0; row < names.size(); ++row) {
        if (text::lowerCase(names[row]).starts_with(wanted)) {
            return static_cast<int>(row);
        }
    }
    return std::nullopt;
}

struct SearchCase {
    const char* name;
    text::CodePage page;
    std::vector<std::string> names;     // bytes in the code page
    std::vector<std::string> prefixes;  // typed, in UTF-8
};

TEST(TypeAheadSearchTest, EveryPrefixFindsTheFirstRowThatBeginsWithIt) {
    const SearchCase cases[] = {
        {"UTF-8",
         text::CodePage::Utf8,
         {"a",
          "A.ico",
          "ab",
          "AB.exe",
          "abc",
          "Abd",
          "b",
          "b\xFF",
          "b\xFE.ico",
          "B?",
          "bz",
          "\xC3\x84rger",     // Ärger
          "\xC3\xA4rger2",    // ärger2
          "\xC4\xB0stanbul",  // İstanbul
          "istanbul",
          std::string("\xE2\x84\xAA") + "elvin",  // Kelvin sign
          "kelvin",
          "zeta",
          "Zeta2",
          "\xE6\x97\xA5",
          "\xEF\xBF\xBD.ico"},
         {"a",
          "A",
          "ab",
          "aB",
          "abd",
          "abe",
          "b",
          "b?",
          "bz",
          "bzz",
          "\xC3\xA4",
          "\xC3\x84r",
          "i",
          "I",
          "\xC4\xB0",
          "is",
          "k",
          "K",
          "\xE2\x84\xAA",
          "ke",
          "z",
          "ze2",
          "0",
          "\xE6\x97\xA5",
          "\xEF\xBF\xBD",
          "~",
          "\xF0\x9F\x98\x80"}},
        {"Shift-JIS",
         text::CodePage::Cp932,
         {"\x93\xFA\x96\x7B.ico", "\x93\xFA\x8B\x4C.txt", "a.txt", "A\x93\xFA", "\x82\x60", "\x82\x81",
          "\x80x", "?x"},
         // 日, 日記, Ａ (full-width), ａ, a, A日, ?
         {"\xE6\x97\xA5", "\xE6\x97\xA5\xE8\xA8\x98", "\xEF\xBC\xA1", "\xEF\xBD\x81", "a", "A\xE6\x97\xA5",
          "?"}},
    };
    for (const SearchCase& c : cases) {
        const text::ScopedCodePage page(c.page);
        const platform::SortedNames sorted = platform::sortNames(c.names);
        // Where the names sort by their keys, the search skips to the matches; a walk over
        // the rows must find the same.
        const platform::SortedNames walked{sorted.names, false};
        for (const platform::SortedNames& rows : {sorted, walked}) {
            for (const std::string& typed : c.prefixes) {
                const std::string prefix = text::fromUtf8(typed);
                EXPECT_EQ(firstRowStartingWith(rows, prefix), firstRowByWalking(rows.names, prefix))
                    << c.name << " " << typed << (rows.inKeyOrder ? " by keys" : "");
            }
        }
    }
}

}  // namespace
}  // namespace quillbeck
