#include "browsing/DirectoryListBox.h"
#include "browsing/FileListBox.h"
#include "support/TempDir.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace quillbeck {
namespace {

// A list's rows are as high as its item height, or as its font's text where that is higher.
// A new row height keeps the row selected that was.
template <typename List>
void expectRowHeights(List& list) {
    const QModelIndexList selected = list.selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    list.setItemHeight(20);
    QFont font = list.font();
    font.setPixelSize(12);
    list.setFont(font);
    EXPECT_EQ(list.sizeHintForRow(0), 20) << "a small font keeps the item height";
    font.setPixelSize(40);
    list.setFont(font);
    EXPECT_EQ(list.sizeHintForRow(0), QFontMetrics(font).height()) << "a large font makes rows higher";
    EXPECT_EQ(list.itemHeight(), 20);
    EXPECT_EQ(list.selectionModel()->selectedIndexes(), selected);
}

TEST(RowHeightTest, RowsAreNeverLowerThanTheirText) {
    const testing::TempDir dir;
    dir.writeFile("a.ico", "x");
    TFileListBox files;
    files.setDirectory(dir.bytes());
    files.clickItem(0);
    expectRowHeights(files);
    TDirectoryListBox directories;
    directories.setDirectory(dir.bytes());
    expectRowHeights(directories);
}

}  // namespace
}  // namespace quillbeck
