#pragma once

#include <optional>

namespace quillbeck {

// How the navigation keys move a list's selection.
enum class RowMove { Back, Forward, PageBack, PageForward, First, Last };

// The move of an arrow key, Page Up or Down, Home or End; none for another key.
std::optional<RowMove> rowMoveOf(int key);

// The row a move goes to, in a list of `rowCount` rows that shows `rowsPerPage` of them at once;
// with no row selected, moves start from before the first row. None in an empty list.
std::optional<int> rowAfter(RowMove move, std::optional<int> from, int rowCount, int rowsPerPage);

}  // namespace quillbeck
