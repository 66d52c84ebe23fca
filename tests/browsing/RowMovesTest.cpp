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

    struct Case {
        RowMove move;
        std::optional<int> from;
        int rowCount;
        int rowsPerPage;
        std::optional<int> to;
    };
    const Case cases[] = {
        {RowMove::Forward, std::nullopt, 3, 5, 0},  // nothing selected: from before the first row
        {RowMove::Back, std::nullopt, 3, 5, 0},
        {RowMove::Forward, 2, 3, 5, 2},
        {RowMove::PageForward, 0, 10, 5, 4},  // a page keeps one row of the last in view
        {RowMove::PageForward, 0, 10, 1, 1},  // a page of one row still moves
        {RowMove::PageBack, 5, 10, 1, 5},
        {RowMove::PageBack, 3, 10, 5, 0},
        {RowMove::Last, std::nullopt, 10, 5, 9},
        {RowMove::First, 7, 10, 5, 0},
        {RowMove::Last, std::nullopt, 0, 5, std::nullopt},  // an empty list
        {RowMove::Forward, std::nullopt, 0, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowAfter(c.move, c.from, c.rowCount, c.rowsPerPage), c.to)
            << static_cast<int>(c.move) << " from " << c.from.value_or(-1) << " of " << c.rowCount;
    }
}

}  // namespace
}  // namespace quillbeck
