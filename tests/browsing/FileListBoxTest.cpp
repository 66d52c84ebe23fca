/*
 * Works the file list by mouse, keys and changes of directory, and checks which names it lists,
 * which row is selected and when its click handler runs. The fixture's handler stores the full
 * path at each click, so the length of `clicks` tells whether a click was raised and its entries
 * tell for which file. A clock that only the test moves decides when a typed prefix runs out.
 * Tests write their files before they open the list, since setting the directory it already shows
 * does not read it again. The joining of directory and name is also tested without a list.
 */
#include "browsing/BrowsingFixture.h"
#include "browsing/FileListBox.h"
#include "browsing/FullPath.h"
#include "platform/text/Text.h"

#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>

namespace quillbeck {
namespace {

using std::chrono::milliseconds;

class FileListBoxTest : public testing::BrowsingTest {
protected:
    // A shown list over `directory`, with a clock the test moves and a handler that records
    // the full path it is given at every click.
    void open(const std::string& directory) {
        // Makes the viewport exactly five rows high, 5 * 20 = 100 pixels, with the frame added at
        // top and bottom. It counts on rows being 20 high without a call to setItemHeight; the
        // page keys and the click below the last row depend on it.
        list.resize(240, 20 * kRowsShown + 2 * list.frameWidth());
        list.show();
        list.setClock([this] { return now; });
        // The path is asked for inside the handler, so the list must have updated its selection
        // before it raises the click.
        list.onClick = [this] { clicks.push_back(list.fileName()); };
        // Comes last, so that a click wrongly raised by the first reading would be recorded.
        list.setDirectory(directory);
    }

    void clickRow(int row, Qt::MouseButton button = Qt::LeftButton) {
        // visualRect is in viewport coordinates, so the event goes to the viewport and not to the
        // list. The row must be scrolled into view, or the point lies outside it.
        QTest::mouseClick(list.viewport(), button, {}, list.visualRect(list.model()->index(row, 0)).center());
    }

    // Gives the name instead of the row, so that expectations need not know how the names sort;
    // nullopt means that nothing is selected.
    std::optional<std::string> selectedName() const {
        const auto row = list.itemIndex();
        return row ? std::optional(list.items()[static_cast<std::size_t>(*row)]) : std::nullopt;
    }

    static constexpr int kRowsShown = 5;
    TFileListBox list;
    milliseconds now{100000};
    std::vector<std::string> clicks;
};

TEST_F(FileListBoxTest, ListsTheRegularFilesThatAreNotHidden) {
    tree.writeFile("plain.txt", "x");
    tree.writeFile("UPPER.ICO", "x");
    tree.writeFile(".hidden", "x");
    tree.writeFile("caf\xFF.ico", "x");  // not valid UTF-8
    tree.makeDirectory("sub");
    tree.writeFile("sub/inner.txt", "x");
    tree.makeDirectory(".git");
    makeFifo(tree.path() / "pipe");
    makeSocket(tree.path() / "sock");
    // A link is judged by what it leads to: "tofile" is listed, while links to a directory, a
    // device, a pipe or nothing are not. Its own name decides whether it is hidden, so
    // ".hiddenlink" stays out although its target is listed.
    std::filesystem::create_symlink("plain.txt", tree.path() / "tofile");
    std::filesystem::create_symlink("sub", tree.path() / "todir");
    std::filesystem::create_symlink("missing", tree.path() / "broken");
    std::filesystem::create_symlink("/dev/null", tree.path() / "tonull");
    std::filesystem::create_symlink("pipe", tree.path() / "topipe");
    std::filesystem::create_symlink("plain.txt", tree.path() / ".hiddenlink");

    open(tree.bytes());

    // "UPPER.ICO" comes last because case is ignored in sorting; by bytes it would come first.
    EXPECT_EQ(list.items(), (std::vector<std::string>{"caf\xFF.ico", "plain.txt", "tofile", "UPPER.ICO"}));
    EXPECT_EQ(list.itemIndex(), std::nullopt);
    EXPECT_EQ(list.fileName(), "");
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(list.directory(), tree.bytes());
    EXPECT_EQ(cwd(), tree.bytes());
}

TEST_F(FileListBoxTest, ANameThatIsNotUtf8KeepsItsBytesInThePath) {
    tree.writeFile("caf\xFF.ico", "icon");
    open(tree.bytes());
    clickRow(0);
    ASSERT_EQ(clicks, std::vector<std::string>{tree.bytes() + "/caf\xFF.ico"});
    struct stat info = {};
    // The file is found only if the byte \xFF came through unchanged. A path rebuilt from the
    // shown text would hold a replacement character and name no file. The size 4 is that of
    // "icon".
    EXPECT_EQ(::stat(clicks[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 4);
}

// The root already ends in a separator and gets no second one. Bytes and case of both parts pass
// through unchanged, even where they are not valid UTF-8.
TEST(FullPathTest, OneSeparatorBetweenDirectoryAndName) {
    struct Case {
        std::string directory;
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {"/", "tool.exe", "/tool.exe"},
        {"/work/Icons", "App.ICO", "/work/Icons/App.ICO"},
        {"/w/\xE6\x97\xA5", "a.ico", "/w/\xE6\x97\xA5/a.ico"},  // ends in a multi-byte character
        {"/w", "\xFF.ico", "/w/\xFF.ico"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fullPath(c.directory, c.name), c.expected) << c.directory;
    }
}

TEST_F(FileListBoxTest, AtTheRootTheSeparatorIsNotDoubled) {
    open("/");
    // What lies in the root depends on the machine, so without a regular file there the test has
    // nothing to select.
    if (list.items().empty()) {
        GTEST_SKIP() << "no regular file in /";
    }
    QTest::keyClick(&list, Qt::Key_Home);
    ASSERT_EQ(clicks.size(), 1U);
    EXPECT_EQ(clicks[0], "/" + list.items()[0]);
}

TEST_F(FileListBoxTest, MouseSelectionRaisesTheClick) {
    for (const char* name : {"a.ico", "b.exe", "c.dll"}) {
        tree.writeFile(name, "x");
    }
    open(tree.bytes());

    clickRow(1);
    EXPECT_EQ(clicks, std::vector<std::string>{tree.bytes() + "/b.exe"});
    clickRow(1);  // the selected row again: the handler runs again, to the same result
    EXPECT_EQ(clicks.size(), 2U);
    clickRow(2, Qt::RightButton);
    // Two pixels above the bottom of a viewport 100 high is y = 98, while three rows of 20 end at
    // 60, so the point hits no row.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, list.viewport()->height() - 2));
    EXPECT_EQ(clicks.size(), 2U) << "right button, or below the last row";
    EXPECT_EQ(selectedName(), "b.exe");

    // A double click reaches the list as a press, then the double click: only the press counts.
    clicks.clear();
    const QPoint third = list.visualRect(list.model()->index(2, 0)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, third);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(clicks, std::vector<std::string>{tree.bytes() + "/c.dll"});
}

TEST_F(FileListBoxTest, NavigationKeysMoveTheSelectionAndRaiseTheClick) {
    for (int i = 0; i < 12; ++i) {
        // The leading zero makes the order of names that of the numbers, so row i holds file i:
        // "f02" sorts before "f10".
        tree.writeFile("f" + std::string(i < 10 ? "0" : "") + std::to_string(i), "x");
    }
    open(tree.bytes());
    ASSERT_EQ(list.items().size(), 12U);

    struct Step {
        Qt::Key key;
        std::optional<int> expected;
        bool click;
    };
    // Five rows are shown: a page moves four.
    const Step steps[] = {
        {Qt::Key_Up, 0, true},   // nothing selected: the first row
        {Qt::Key_Up, 0, false},  // at the top already
        {Qt::Key_Down, 1, true},     {Qt::Key_Right, 2, true},      {Qt::Key_Left, 1, true},
        {Qt::Key_PageDown, 5, true}, {Qt::Key_PageUp, 1, true},     {Qt::Key_End, 11, true},
        {Qt::Key_Down, 11, false},   {Qt::Key_PageDown, 11, false}, {Qt::Key_Home, 0, true},
        {Qt::Key_PageUp, 0, false},
    };
    // Each step starts from the row the last one left. PageDown goes from 1 to 1 + 4 = 5 and
    // PageUp back to 1; End reaches 11, the last of twelve. A key that leaves the selected row
    // where it is raises no click, unlike a mouse press on that row.
    for (const Step& step : steps) {
        const std::size_t before = clicks.size();
        QTest::keyClick(&list, step.key);
        EXPECT_EQ(list.itemIndex(), step.expected) << QTest::toString(step.key);
        EXPECT_EQ(clicks.size(), before + (step.click ? 1 : 0)) << QTest::toString(step.key);
    }
    EXPECT_EQ(clicks.back(), tree.bytes() + "/f00");

    list.setDirectory(tree.makeDirectory("empty").native());
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(list.itemIndex(), std::nullopt);
}

TEST_F(FileListBoxTest, RowsAreAsHighAsTheItemHeight) {
    tree.writeFile("a.ico", "x");
    tree.writeFile("b.ico", "x");
    open(tree.bytes());
    clickRow(1);
    QFont small = list.font();
    small.setPixelSize(8);  // text lower than every height below, so the item height decides
    list.setFont(small);
    for (int height : {20, 31, 12}) {
        list.setItemHeight(height);
        EXPECT_EQ(list.visualRect(list.model()->index(1, 0)).height(), height);
        // Row 1 starts where row 0 ends, so its top shows that row 0 has the new height too.
        EXPECT_EQ(list.visualRect(list.model()->index(1, 0)).top(), height);
    }
    EXPECT_EQ(selectedName(), "b.ico") << "a new height keeps the selection";
    EXPECT_EQ(list.selectionModel()->selectedIndexes().size(), 1);
}

struct TypeStep {
    // Added to the clock before the key is sent, so it is the time since the previous key.
    int pauseMs;
    std::string typed;  // as QString input; "\b" for Backspace
    // The name selected after the key, whether or not the key changed it.
    std::optional<std::string> selected;
    bool click;
};

class TypeAheadTest : public FileListBoxTest {
protected:
    // Steps of one run share the prefix and the clock, so each depends on those before it, and
    // inserting or dropping one changes what later steps should expect.
    void run(const std::vector<TypeStep>& steps) {
        for (const TypeStep& step : steps) {
            now += milliseconds(step.pauseMs);
            const std::size_t before = clicks.size();
            if (step.typed == "\b") {
                QTest::keyClick(&list, Qt::Key_Backspace);
            } else {
                // One key event carrying the text, as an input method delivers it.
                QTest::sendKeyEvent(QTest::Press, &list, Qt::Key_unknown,
                                    QString::fromUtf8(step.typed.c_str()), Qt::NoModifier);
            }
            EXPECT_EQ(selectedName(), step.selected) << "after +" << step.pauseMs << "ms " << step.typed;
            // At most one click per key, and it may come without a change of row: "ba" finds
            // "Banana.dll" again and still raises it.
            EXPECT_EQ(clicks.size(), before + (step.click ? 1 : 0))
                << "after +" << step.pauseMs << "ms " << step.typed;
        }
    }
};

TEST_F(TypeAheadTest, TypedPrefixSelectsTheFirstMatchingRow) {
    for (const char* name : {"Alpha.ico", "apple.exe", "Banana.dll", "band.txt", "cherry",
                             "\xE6\x97\xA5\xE6\x9C\xAC.ico", "\xE6\x97\xA5\xE8\xA8\x98.txt"}) {
        tree.writeFile(name, "x");
    }
    open(tree.bytes());
    // Both names begin with 日 and this one sorts first, so 日 alone selects it and the other needs
    // its second character.
    const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC.ico";  // 日本.ico
    const std::string nikki = "\xE6\x97\xA5\xE8\xA8\x98.txt";  // 日記.txt
    // The window counts from the previous key, not the first: the first Backspace comes 500 ms
    // after "b" and still edits the prefix. A character that matches nothing stays in the prefix;
    // had "x" been dropped, that Backspace would leave "ban" and select "Banana.dll" instead of
    // "band.txt".
    run({
        {0, "b", "Banana.dll", true},
        {100, "a", "Banana.dll", true},  // "ba": the selected row again, and the click again
        {100, "N", "Banana.dll", true},  // case is ignored
        {100, "d", "band.txt", true},
        {100, "x", "band.txt", false},   // "bandx" matches nothing: nothing changes
        {100, "\b", "band.txt", true},   // back to "band"
        {600, "a", "Alpha.ico", true},   // a pause: a new prefix
        {499, "p", "apple.exe", true},   // just inside the window: "ap"
        {500, "p", "apple.exe", false},  // just outside it: "p" alone, which matches nothing
        {100, "\b", "Alpha.ico", true},  // the prefix is empty: the first row
        {600, "\xE6\x97\xA5", nihon, true},
        {100, "\xE8\xA8\x98", nikki, true},
        {100, "\b", nihon, true},  // the whole character goes
        {100, "\b", "Alpha.ico", true},
        {700, "\b", "Alpha.ico", true},  // a Backspace after a pause empties the prefix too
    });
}

TEST_F(TypeAheadTest, ADoubleByteCharacterCountsAsOneInShiftJis) {
    // Set before the list is opened, so that names are sorted and compared as CP932. The typed
    // text arrives as Unicode and has to be converted to match them.
    const text::ScopedCodePage shiftJis(text::CodePage::Cp932);
    // In raw bytes this name would sort after the other, \x96 being above \x8B, yet 日 alone is
    // expected to find it first. The rows therefore do not follow byte order.
    const std::string nihon = "\x93\xFA\x96\x7B.ico";  // 日本.ico in CP932
    const std::string nikki = "\x93\xFA\x8B\x4C.txt";  // 日記.txt in CP932
    tree.writeFile(nihon, "x");
    tree.writeFile(nikki, "x");
    tree.writeFile("a.txt", "x");
    open(tree.bytes());
    run({
        {0, "\xE6\x97\xA5\xE8\xA8\x98", nikki, true},  // 日記, typed as one string
        {100, "\b", nihon, true},
        {100, "\b", "a.txt", true},  // the prefix is empty: the first row
    });
    // Entry 1 is the click of the first Backspace. Its path holds the name in CP932 bytes, as it
    // is on disk.
    EXPECT_EQ(clicks.at(1), tree.bytes() + "/" + nihon);
}

TEST_F(TypeAheadTest, BackspaceInAnEmptyListRaisesTheClickWithAnEmptyPath) {
    open(tree.bytes());
    // Backspace empties the prefix and selects the first row, which here is none, but still raises
    // the click; fileName() is then "". A typed letter finds no match and raises nothing.
    run({{0, "\b", std::nullopt, true}, {100, "a", std::nullopt, false}});
    EXPECT_EQ(clicks, std::vector<std::string>{""});
}

TEST_F(FileListBoxTest, NoClickWhenTheListIsReadAgain) {
    tree.writeFile("a.ico", "x");
    const auto other = tree.makeDirectory("other");
    tree.writeFile("other/b.ico", "x");
    open(tree.bytes());
    clickRow(0);
    clicks.clear();

    list.setDirectory(tree.bytes());  // the directory listed already: nothing happens
    EXPECT_EQ(selectedName(), "a.ico");
    list.setDirectory(other.native());
    EXPECT_EQ(list.items(), std::vector<std::string>{"b.ico"});
    EXPECT_EQ(list.itemIndex(), std::nullopt);
    EXPECT_EQ(list.fileName(), "");
    EXPECT_TRUE(clicks.empty());
    // The view's own selection is checked besides itemIndex(), since a row left highlighted would
    // not show in the other checks.
    EXPECT_TRUE(list.selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(FileListBoxTest, ADirectoryThatCannotBeEnteredLeavesTheList) {
    tree.writeFile("a.ico", "x");
    open(tree.bytes());
    // The error goes to the caller, and the list is left as it was: directory and names change
    // only once the new directory can be entered.
    EXPECT_THROW(list.setDirectory((tree.path() / "missing").native()), EInOutError);
    EXPECT_EQ(list.directory(), tree.bytes());
    EXPECT_EQ(list.items(), std::vector<std::string>{"a.ico"});
}

TEST_F(FileListBoxTest, AFailingHandlerGoesToTheErrorReportAndTheListGoesOn) {
    tree.writeFile("a.ico", "x");
    tree.writeFile("b.ico", "x");
    open(tree.bytes());
    // Thrown while Qt is delivering an event, and Qt does not support exceptions passing through
    // its event handling, so the list has to catch it. The selection moves before the handler
    // runs, which is why "b.ico" ends up selected.
    list.onClick = [] { throw EInOutError("broken", 5); };
    clickRow(0);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(reported, (std::vector<std::string>{"broken", "broken"}));
    EXPECT_EQ(selectedName(), "b.ico");
}

TEST_F(FileListBoxTest, ADirectoryRemovedWhileShownStaysUsable) {
    const auto doomed = tree.makeDirectory("doomed");
    tree.writeFile("doomed/a.ico", "x");
    tree.writeFile("doomed/b.ico", "x");
    open(doomed.native());
    std::filesystem::remove_all(doomed);

    // Selecting and typing work on the names read earlier, so the paths are still given although
    // the files are gone.
    clickRow(1);
    QTest::keyClicks(&list, "a");
    EXPECT_EQ(clicks, (std::vector<std::string>{doomed.native() + "/b.ico", doomed.native() + "/a.ico"}));
    list.setDirectory(tree.bytes());
    EXPECT_TRUE(list.items().empty());
}

TEST_F(FileListBoxTest, AHundredThousandFiles) {
    constexpr int kFiles = 100000;
    const auto many = tree.makeDirectory("many");
    for (int i = 0; i < kFiles; ++i) {
        // Counts down from File100000 to File1, so the files are not created in the order the list
        // must show.
        const std::string name = (many / ("File" + std::to_string(kFiles - i) + ".ico")).native();
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    open(many.native());
    ASSERT_EQ(list.items().size(), static_cast<std::size_t>(kFiles));
    // Names sort by character, not by number: "File1.ico" precedes "File10.ico" because '.' is
    // below '0', and "File99999.ico" follows "File100000.ico".
    EXPECT_EQ(list.items().front(), "File1.ico");
    EXPECT_EQ(list.items().back(), "File99999.ico");

    QTest::keyClick(&list, Qt::Key_End);
    // The test's clock stands still, so all five keys fall into one prefix. "file5" then moves on
    // to "File5.ico", the first of the names that begin with it.
    QTest::keyClicks(&list, "file5");  // "f" to "file" all find File1 and raise the click each time
    const std::string first = many.native() + "/File1.ico";
    EXPECT_EQ(clicks, (std::vector<std::string>{many.native() + "/File99999.ico", first, first, first, first,
                                                many.native() + "/File5.ico"}));
}

TEST_F(FileListBoxTest, RowsShowTheTextOfTheirNames) {
    tree.writeFile("caf\xC3\xA9.ico", "x");
    tree.writeFile("bad\xFF.ico", "x");
    open(tree.bytes());
    ASSERT_EQ(list.model()->rowCount(), 2);
    // The invalid byte is shown as the replacement character U+FFFD, while the valid é stays as it
    // is.
    EXPECT_EQ(list.model()->index(0, 0).data().toString(), QString::fromUtf8("bad\xEF\xBF\xBD.ico"));
    EXPECT_EQ(list.model()->index(1, 0).data().toString(), QString::fromUtf8("caf\xC3\xA9.ico"));
}

}  // namespace
}  // namespace quillbeck
