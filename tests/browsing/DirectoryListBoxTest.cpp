/*
 * Drives the directory list with simulated mouse and key events over a real folder tree. It checks
 * that this list, the file list linked to it and the process's current directory move together, or
 * stay together when a folder cannot be entered. The rows show the way from the root to the
 * current directory, then its subdirectories. A click or an arrow key moves the highlight, and a
 * double click or Enter opens the row. Failures come from injected faults, removed folders or real
 * permissions, and their messages arrive in `reported`, in order.
 */
#include "browsing/BrowsingFixture.h"
#include "browsing/DirectoryListBox.h"
#include "browsing/FileListBox.h"
#include "platform/files/FileFaults.h"

#include <QTest>

namespace quillbeck {
namespace {

using pictures::Folder;

// A directory list linked to a file list, showing <tree>/Work/Icons.
class DirectoryListBoxTest : public testing::BrowsingTest {
protected:
    DirectoryListBoxTest() {
        icons = tree.makeDirectory("Work/Icons").native();
        // Made out of order and in mixed case to show the sorting. ".hidden" must get no row, and
        // "b/deep" gives b a subdirectory to show once b is entered.
        for (const char* name : {"b", "A", "c", ".hidden", "b/deep"}) {
            tree.makeDirectory(std::string("Work/Icons/") + name);
        }
        tree.writeFile("Work/Icons/f.ico", "x");
        tree.writeFile("Work/Icons/b/in-b.ico", "x");
        tree.writeFile("Work/top.ico", "x");
        // The link must be listed like a directory and the pipe must not. The link leads out of
        // Work, so entering it shows whether the path is the link's or its target's.
        std::filesystem::create_directory_symlink(tree.makeDirectory("elsewhere"), icons + "/linkdir");
        makeFifo(icons + "/pipe");

        // The mouse tests click at the centre of a row, so the list needs a real size and has to
        // be shown for its rows to have places.
        dirs.resize(260, 400);
        dirs.show();
        files.onClick = [this] { ++fileClicks; };
        // Linked before the directory is set, so that the one call to setDirectory takes the file
        // list along.
        dirs.setFileList(&files);
        dirs.setDirectory(icons);
    }

    // Gives the first row from the top with this text. Row numbers change when a directory is
    // entered, so tests ask again each time and do not keep them. An unknown text records a
    // failure and gives -1, but the test goes on.
    int rowOf(const std::string& text) const {
        const auto& rows = dirs.rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].text == QString::fromStdString(text)) {
                return static_cast<int>(i);
            }
        }
        ADD_FAILURE() << "no row " << text;
        return -1;
    }

    // visualRect answers in the viewport's coordinates, so the mouse events are sent to the
    // viewport; the key events go to the list itself.
    QPoint centreOf(int row) { return dirs.visualRect(dirs.model()->index(row, 0)).center(); }
    void clickRow(int row) { QTest::mouseClick(dirs.viewport(), Qt::LeftButton, {}, centreOf(row)); }
    // What a user's double click delivers: a press and release, then the double click.
    void doubleClickRow(int row) {
        clickRow(row);
        QTest::mouseDClick(dirs.viewport(), Qt::LeftButton, {}, centreOf(row));
    }

    std::vector<QString> rowTexts() const {
        std::vector<QString> texts;
        for (const auto& row : dirs.rows()) {
            texts.push_back(row.text);
        }
        return texts;
    }

    // The lists, the process and the highlight are all where they were.
    void expectStillAtIcons() {
        EXPECT_EQ(dirs.directory(), icons);
        EXPECT_EQ(files.directory(), icons);
        EXPECT_EQ(cwd(), icons);
        // f.ico lies in Icons alone, so a file list read from another folder of the tree would not
        // match.
        EXPECT_EQ(files.items(), std::vector<std::string>{"f.ico"});
    }

    std::string icons;
    TDirectoryListBox dirs;
    TFileListBox files;
    int fileClicks = 0;
};

TEST_F(DirectoryListBoxTest, ShowsTheWayFromTheRootThenTheSubdirectories) {
    // Built from the real path, because the depth of the temporary folder is not known beforehand.
    // For /tmp/x/Work/Icons the texts are "/", "tmp", "x", "Work" and "Icons", and `current` is 4.
    std::vector<QString> expected{"/"};
    std::vector<std::string> paths{"/"};
    std::string path;
    for (const auto& component : std::filesystem::path(icons).relative_path()) {
        path += "/" + component.native();
        expected.push_back(QString::fromStdString(component.native()));
        paths.push_back(path);
    }
    const int current = static_cast<int>(expected.size()) - 1;
    // The hidden folder, the pipe and the file f.ico get no row.
    for (const char* sub : {"A", "b", "c", "linkdir"}) {
        expected.push_back(sub);
        paths.push_back(icons + "/" + sub);
    }
    ASSERT_EQ(rowTexts(), expected);

    const auto& rows = dirs.rows();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const auto& row = rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.path, paths[static_cast<std::size_t>(i)]);
        // The level grows by one for each step of the path and then stays: with `current` at 4,
        // the four subdirectories in rows 5 to 8 all have level 5.
        EXPECT_EQ(row.level, std::min(i, current + 1)) << i;
        const Folder picture = i < current    ? Folder::Open
                               : i == current ? Folder::OpenCurrent
                                              : Folder::Closed;
        EXPECT_EQ(row.picture, picture) << i;
    }
    EXPECT_EQ(dirs.highlightedRow(), current);
    EXPECT_EQ(files.items(), std::vector<std::string>{"f.ico"});
}

TEST_F(DirectoryListBoxTest, RowsAreAsHighAsTheItemHeightAndIndentedByLevel) {
    dirs.setItemHeight(20);
    const QRect root = dirs.visualRect(dirs.model()->index(0, 0));
    const QRect sub = dirs.visualRect(dirs.model()->index(rowOf("A"), 0));
    EXPECT_EQ(root.height(), 20);
    // Rows follow each other from the top without gaps, so the row's number times the height gives
    // its upper edge.
    EXPECT_EQ(sub.top(), 20 * rowOf("A"));
    EXPECT_EQ(dirs.highlightedRow(), rowOf("Icons")) << "a new height keeps the highlight";

    // The picture of a deeper row starts further right.
    const QImage shown = dirs.viewport()->grab().toImage();
    // Takes the pixel at the right edge as the row's background and gives the first x that differs
    // from it, where the picture begins; -1 if the whole line has one colour.
    auto firstPainted = [&shown](const QRect& row) {
        const QColor background = shown.pixelColor(shown.width() - 1, row.center().y());
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixelColor(x, row.center().y()) != background) {
                return x;
            }
        }
        return -1;
    };
    // A is the first subdirectory, so its row number equals its level, and the root's level is 0.
    // Taking the difference of the two rows cancels any margin they share.
    EXPECT_EQ(firstPainted(sub) - firstPainted(root), rowOf("A") * TDirectoryListBox::kIndentPerLevel);
}

TEST_F(DirectoryListBoxTest, AClickOrAnArrowKeyOnlyMovesTheHighlight) {
    clickRow(rowOf("A"));
    EXPECT_EQ(dirs.highlightedRow(), rowOf("A"));
    QTest::keyClick(&dirs, Qt::Key_Down);
    EXPECT_EQ(dirs.highlightedRow(), rowOf("b"));
    // Back from b over A to Icons: the row above the first subdirectory is the current directory
    // itself.
    QTest::keyClick(&dirs, Qt::Key_Up);
    QTest::keyClick(&dirs, Qt::Key_Up);
    EXPECT_EQ(dirs.highlightedRow(), rowOf("Icons"));
    expectStillAtIcons();
}

TEST_F(DirectoryListBoxTest, ADoubleClickOrEnterOpensTheRow) {
    std::vector<std::string> announced;
    QObject::connect(&dirs, &TDirectoryListBox::directoryChanged,
                     [&](const std::string& directory) { announced.push_back(directory); });
    files.onClick = [this] { ++fileClicks; };
    // Selects f.ico and counts one click, so that there is a selection to lose when the folder
    // changes, and a count that must stay at 1.
    QTest::keyClick(&files, Qt::Key_Home);
    ASSERT_EQ(fileClicks, 1);

    doubleClickRow(rowOf("b"));
    EXPECT_EQ(dirs.directory(), icons + "/b");
    EXPECT_EQ(rowTexts().back(), "deep");
    EXPECT_EQ(files.directory(), icons + "/b");
    EXPECT_EQ(files.items(), std::vector<std::string>{"in-b.ico"});
    // The selection does not carry over to the new folder, though that has a file in the same
    // place.
    EXPECT_EQ(files.itemIndex(), std::nullopt);
    EXPECT_EQ(cwd(), icons + "/b");

    clickRow(rowOf("Work"));
    // The click moved the highlight to Work, and Return opens the highlighted row; here that is a
    // way up, not a subdirectory.
    QTest::keyClick(&dirs, Qt::Key_Return);
    const std::string work = tree.bytes() + "/Work";
    EXPECT_EQ(dirs.directory(), work);
    EXPECT_EQ(files.items(), std::vector<std::string>{"top.ico"});
    EXPECT_EQ(dirs.highlightedRow(), rowOf("Work"));

    QTest::keyClick(&dirs, Qt::Key_Enter);  // the current directory: nothing happens
    EXPECT_EQ(announced, (std::vector<std::string>{icons + "/b", work}));
    EXPECT_EQ(fileClicks, 1) << "no click on a change of directory";
    EXPECT_TRUE(reported.empty());
}

TEST_F(DirectoryListBoxTest, ALinkedDirectoryIsEnteredWhereItLeads) {
    doubleClickRow(rowOf("linkdir"));
    // The directory is the link's target and not icons + "/linkdir", so the rows show the way to
    // the target.
    EXPECT_EQ(dirs.directory(), tree.bytes() + "/elsewhere");
    EXPECT_EQ(rowTexts().back(), "elsewhere");
}

TEST_F(DirectoryListBoxTest, ADirectoryThatCannotBeEnteredMovesOnlyTheHighlight) {
    struct Case {
        const char* name;
        int errnoValue;
        std::string message;
    };
    // EACCES has a message of its own. The others are told by number: ENOMEDIUM as 21, and 101,
    // which has no message, as itself.
    const Case cases[] = {
        {"access denied", EACCES, "ファイルへのアクセスが拒否されました"},
        {"no medium", ENOMEDIUM, "I/O エラー (21)"},
        {"errno 101", 101, "I/O エラー (101)"},
    };
    const std::vector<QString> before = rowTexts();
    for (const Case& c : cases) {
        // Messages pile up over the cases, so each starts from an empty list. The fault ends with
        // each pass of the loop and hits only the change into c.
        reported.clear();
        platform::ScopedFileFault fault([&](platform::FileOperation operation, std::string_view path) {
            return operation == platform::FileOperation::ChangeDirectory && path == icons + "/c"
                       ? c.errnoValue
                       : 0;
        });
        doubleClickRow(rowOf("c"));
        EXPECT_EQ(reported, std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(rowTexts(), before) << c.name;
        // The press that begins the double click had already moved the highlight to c, and the
        // failed change does not take it back.
        EXPECT_EQ(dirs.highlightedRow(), rowOf("c")) << c.name;
        expectStillAtIcons();
    }
    EXPECT_EQ(fileClicks, 0);
}

TEST_F(DirectoryListBoxTest, ADirectoryRemovedMeanwhileCannotBeEntered) {
    // The list keeps the row it read earlier, so c can still be double clicked although the folder
    // is gone.
    std::filesystem::remove_all(icons + "/c");
    doubleClickRow(rowOf("c"));
    EXPECT_EQ(reported, std::vector<std::string>{"ファイルが見つかりません"});
    expectStillAtIcons();

    // The directory shown goes away: its subdirectories cannot be entered, the way up still can.
    reported.clear();
    doubleClickRow(rowOf("b"));
    // Both lists and the process now stand in a folder that no longer exists. The row "deep"
    // fails, while "Icons" works because its row holds a full path that does not depend on the
    // current directory.
    std::filesystem::remove_all(icons + "/b");
    doubleClickRow(rowOf("deep"));
    EXPECT_EQ(reported, std::vector<std::string>{"ファイルが見つかりません"});
    EXPECT_EQ(dirs.directory(), icons + "/b");
    doubleClickRow(rowOf("Icons"));
    EXPECT_EQ(dirs.directory(), icons);
    EXPECT_EQ(rowTexts().back(), "linkdir");
}

// Entered, the folder is shown in both lists, empty, and the user is told why it is empty.
TEST_F(DirectoryListBoxTest, ADirectoryEnteredButNotListedGivesEmptyListsAndSaysSo) {
    // Only the listing fails and the change of directory goes through, which is why both lists
    // move to b.
    platform::ScopedFileFault fault([&](platform::FileOperation operation, std::string_view path) {
        return operation == platform::FileOperation::ListDirectory && path == icons + "/b" ? EACCES : 0;
    });
    doubleClickRow(rowOf("b"));
    EXPECT_EQ(dirs.directory(), icons + "/b");
    EXPECT_EQ(files.directory(), icons + "/b");
    EXPECT_EQ(rowTexts().back(), "b");
    EXPECT_TRUE(files.items().empty());
    // Exactly one message, although two lists are left empty.
    EXPECT_EQ(reported, std::vector<std::string>{"ファイルへのアクセスが拒否されました"});
}

TEST_F(DirectoryListBoxTest, RealPermissionsWhenNotRoot) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions deny nothing to root; the fault seam covers denial";
    }
    using std::filesystem::perms;
    // With no permissions at all c cannot be entered, so this half must leave everything at Icons,
    // as the injected EACCES does.
    std::filesystem::permissions(icons + "/c", perms::none);
    std::filesystem::permissions(icons + "/b", perms::owner_exec);  // may be entered, not read

    doubleClickRow(rowOf("c"));
    EXPECT_EQ(reported, std::vector<std::string>{"ファイルへのアクセスが拒否されました"});
    expectStillAtIcons();

    reported.clear();
    doubleClickRow(rowOf("b"));
    EXPECT_EQ(reported, std::vector<std::string>{"ファイルへのアクセスが拒否されました"});
    EXPECT_EQ(dirs.directory(), icons + "/b");
    // b is the last row: its subdirectory "deep" exists but cannot be read.
    EXPECT_EQ(rowTexts().back(), "b");
    EXPECT_TRUE(files.items().empty());
}

TEST_F(DirectoryListBoxTest, NamesThatAreNotUtf8AreEnteredByTheirBytes) {
    // The byte 0xFF does not occur in UTF-8, so a QString cannot hold this name unchanged. The
    // folder can be entered only if the row keeps the path's own bytes beside the text it shows.
    const std::string odd = icons + "/d\xFF";
    std::filesystem::create_directory(odd);
    tree.writeFile("Work/Icons/d\xFF/x.ico", "x");
    // The rows of Icons were read before this folder was made, so the list goes to another
    // directory and comes back.
    dirs.setDirectory(tree.bytes());  // read the rows again
    dirs.setDirectory(icons);
    // Found by position, because rowOf compares texts and this name has no exact one. The
    // subdirectories are A, b, c, d\xFF and linkdir, so it is the last row but one.
    doubleClickRow(static_cast<int>(dirs.rows().size()) - 2);  // d\xFF sorts before linkdir
    EXPECT_EQ(dirs.directory(), odd);
    EXPECT_EQ(files.directory(), odd);
    EXPECT_EQ(files.items(), std::vector<std::string>{"x.ico"});
}

}  // namespace
}  // namespace quillbeck
