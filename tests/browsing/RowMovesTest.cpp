/*
 * Checks which keys count as row moves and where each move lands, using plain numbers and no
 * widget. The target follows from the selected row, if there is one, the number of rows and the
 * rows per page, and it stays within the list.
 */
#include "browsing/RowMoves.h"

#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>

namespace quillbeck {
namespace {

TEST(RowMovesTest, KeysAndWhereTheirMovesGo) {
    EXPECT_EQ(rowMoveOf(Qt::Key_Left), RowMove::Back);
    EXPECT_EQ(rowMoveOf(Qt::Key_Right), RowMove::Forward);
    EXPECT_EQ(rowMoveOf(Qt::Key_Return), std::nullopt);
    EXPECT_EQ(rowMoveOf(Qt::Key_A), std::nullopt);

    // In ten rows, five shown at once: a page keeps one row of the last in view.
    constexpr int kRows = 10;
    // A page moves 5 - 1 = 4 rows: 0 goes to 4 and 9 to 5. From 8 it would reach 12 and stops at
    // 9; from 3 it stops at 0.
    constexpr int kRowsPerPage = 5;
    const std::tuple<RowMove, std::optional<int>, int> moves[] = {
        {RowMove::Forward, std::nullopt, 0},  // nothing selected: from before the first row
        {RowMove::Back, std::nullopt, 0},    {RowMove::Forward, 9, 9},  {RowMove::PageForward, 0, 4},
        {RowMove::PageForward, 8, 9},        {RowMove::PageBack, 3, 0}, {RowMove::PageBack, 9, 5},
        {RowMove::Last, std::nullopt, 9},    {RowMove::First, 7, 0},
    };
    for (const auto& [move, from, to] : moves) {
        EXPECT_EQ(rowAfter(move, from, kRows, kRowsPerPage), to)
            << static_cast<int>(move) << " from " << from.value_or(-1);
    }
    // Here 1 - 1 would be no move at all, so a page moves at least one row.
    EXPECT_EQ(rowAfter(RowMove::PageForward, 0, kRows, 1), 1) << "a page of one row still moves";
    EXPECT_EQ(rowAfter(RowMove::PageBack, 5, kRows, 1), 5);
    EXPECT_EQ(rowAfter(RowMove::Last, std::nullopt, 0, kRowsPerPage), std::nullopt) << "an empty list";
    EXPECT_EQ(rowAfter(RowMove::Forward, std::nullopt, 0, kRowsPerPage), std::nullopt);
}

}  // namespace
}  // namespace quillbeck
