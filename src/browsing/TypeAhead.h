#pragma once

#include "platform/text/qt/LocaleSort.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quillbeck {

// Finding a name by typing its beginning: characters typed with less than half a second between
// them build one prefix, and the first name that begins with it, ignoring case, is the one to
// select. It knows the names and the time of each key, not the list that shows them.
class TypeAhead {
public:
    // Characters typed with less than this between them build one prefix.
    static constexpr std::chrono::milliseconds kWindow{500};

    // What a key asks of the list: to select `row` (none in an empty list) and raise its click.
    struct Selection {
        std::optional<int> row;
        bool operator==(const Selection&) const = default;
    };

    // Adds typed text to the prefix. The first name that begins with the prefix is selected;
    // when none does, nothing is.
    std::optional<Selection> type(std::string_view typed, std::chrono::milliseconds now,
                                  const platform::SortedNames& rows);
    // Takes the last character off the prefix (a double-byte character goes whole). An empty
    // prefix selects the first row.
    std::optional<Selection> backspace(std::chrono::milliseconds now, const platform::SortedNames& rows);

private:
    void restartIfPaused(std::chrono::milliseconds now);
    std::optional<Selection> selectFirstMatch(const platform::SortedNames& rows) const;

    std::string prefix_;
    std::optional<std::chrono::milliseconds> lastKey_;
};

// The first row whose name, lower-cased, begins with the prefix lower-cased; none when no name
// does.
std::optional<int> firstRowStartingWith(const platform::SortedNames& rows, std::string_view prefix);

}  // namespace quillbeck
