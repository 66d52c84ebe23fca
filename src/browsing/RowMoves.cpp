/*
 * Turns a key into a move with `rowMoveOf`, then a move into a row with `rowAfter`. Neither keeps
 * state, so the caller passes the current row and list size each time.
 */
#include "browsing/RowMoves.h"

#include <QtCore/qnamespace.h>
#include <algorithm>

namespace quillbeck {

std::optional<RowMove> rowMoveOf(int key) {
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            return RowMove::Back;
        case Qt::Key_Down:
        case Qt::Key_Right:
            return RowMove::Forward;
        case Qt::Key_PageUp:
            return RowMove::PageBack;
        case Qt::Key_PageDown:
            return RowMove::PageForward;
        case Qt::Key_Home:
            return RowMove::First;
        case Qt::Key_End:
            return RowMove::Last;
        default:
            return std::nullopt;
    }
}

std::optional<int> rowAfter(RowMove move, std::optional<int> from, int rowCount, int rowsPerPage) {
    const int last = rowCount - 1;
    if (last < 0) {
        return std::nullopt;
    }
    // Starting from -1, Forward reaches row 0, and Back is clamped to row 0 too.
    const int start = from.value_or(-1);
    switch (move) {
        case RowMove::Back:
            return std::clamp(start - 1, 0, last);
        case RowMove::Forward:
            return std::clamp(start + 1, 0, last);
        case RowMove::PageBack:
            return std::clamp(start - (rowsPerPage - 1), 0, last);
        case RowMove::PageForward:
            // A page keeps one row in view: with 10 rows per page, row 3 leads to row 12. The
            // minimum of 1 keeps a one-row page moving.
            return std::clamp(start + std::max(1, rowsPerPage - 1), 0, last);
        case RowMove::First:
            return 0;
        case RowMove::Last:
            return last;
    }
    return std::nullopt;
}

}  // namespace quillbeck
