/*
 * Checks that a path handed to the window at start leaves it as a user would by opening the folder
 * and clicking the file. The fixture builds a folder of ordinary and awkward files. Its helpers
 * started() and clicked() each make a new window, drive it one way or the other, and return an
 * Outcome, a snapshot the tests compare as a whole. The current directory and the collected
 * messages carry over from one run to the next within a test, so each helper goes back to start_
 * and clears the messages before it makes a window.
 */
#include "Form1Fixture.h"
#include "main_window/StartPlace.h"
#include "platform/files/Directory.h"
#include "platform/forms/EventGuard.h"
#include "platform/graphics/ScreenFacts.h"
#include "platform/text/Messages.h"
#include "support/EscapedExceptions.h"
#include "support/IconFileBuilder.h"
#include "support/PeFileBuilder.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <QTest>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// A namespace of its own: the folder's tests are compiled in batches, and their helpers' names
// would meet.
namespace quillbeck::testing::start_place {
namespace {

using platform::Bgra;
using platform::Bitmap;

constexpr std::uint32_t kRed = 0xFFFF0000;
// The same red in blue, green, red order. Its last byte is 0 where kRed has 0xFF on top, so
// reordering the bytes of kRed does not give this value.
constexpr Bgra kRedPixel{0, 0, 255, 0};
// Larger than any 32-bit size or offset: whatever reads it must stop at what it needs.
constexpr off_t kFourGiB = off_t{1} << 32;

// What the window shows once a file has been handled: where the lists are, what is selected,
// the preview, and the failures reported.
struct Outcome {
    std::string directory;
    // Empty when no row is selected.
    std::string selected;
    bool previewShown = false;
    std::string width;
    std::string height;
    // Held by value, since the form it comes from is destroyed when the helper returns. Without a
    // bitmap, or without pixels in it, this stays empty.
    std::optional<Bitmap> preview;
    std::vector<std::string> reports;

    // Compares every field, reports and preview included, so a field added to Outcome also becomes
    // part of the comparison between the command line and the click.
    bool operator==(const Outcome&) const = default;
};

// Lets GoogleTest print an Outcome in a failure message. The preview's pixels are left out, so two
// outcomes that differ only there print alike.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    out << "{" << outcome.directory << ", selected '" << outcome.selected << "', preview "
        << (outcome.previewShown ? "shown " + outcome.width + "x" + outcome.height : std::string("hidden"))
        << ", reports:";
    for (const std::string& report : outcome.reports) {
        out << " '" << report << "'";
    }
    return out << "}";
}

// Each test starts the window as the program does, from a start directory of its own, with files
// of every kind in a folder beside it and the home directory (where icons are saved) apart.
class StartPlaceTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so testStart_ already holds the earlier
    // directory when the chdir below happens. Checks here are EXPECT because GoogleTest's ASSERT
    // macros cannot be used in a constructor.
    StartPlaceTest() {
        files_.writeFile(
            "small.ico",
            asString(iconFile({IconEntry{.width = 16, .height = 16, .image = solidImage(16, 16, kRed)}})));
        files_.writeFile(
            "green.exe",
            asString(programFile({.resources = iconGroup(
                                      numbered(1), {GroupImage{.image = solidImage(32, 32, 0xFF00FF00)}})})
                         .contiguous()));
        files_.writeFile("corrupt.ico", "BM this is a bitmap");
        files_.writeFile("notes.txt", "text");
        // The copies below read small.ico back, so it must have been written by now. Their names
        // test a leading dash, bytes that never occur in UTF-8 (0xFF and 0xFE), and a leading dot.
        files_.writeFile("-dash.ico", contentsOf(files_.path() / "small.ico"));
        files_.writeFile("\xff\xfe not UTF-8.ico", contentsOf(files_.path() / "small.ico"));
        files_.writeFile(".hidden.ico", contentsOf(files_.path() / "small.ico"));
        files_.makeDirectory("sub");
        const std::string huge = (files_.path() / "huge.ico").native();
        const int descriptor = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Extending the file with ftruncate sets its size without writing 4 GiB of data.
        EXPECT_TRUE(descriptor >= 0 && ::ftruncate(descriptor, kFourGiB) == 0);
        ::close(descriptor);
        EXPECT_EQ(::mkfifo((files_.path() / "fifo.ico").c_str(), 0644), 0);
        // Nothing named "nowhere" is ever created, so following this link fails.
        std::filesystem::create_symlink(files_.path() / "nowhere", files_.path() / "dangling.ico");
        EXPECT_EQ(::chdir(startDirectory_.path().c_str()), 0);
        // Read back after the change, because tests compare start_ with the directory the window
        // shows. If reading fails it is empty, and the chdir to it in each helper then fails
        // visibly.
        start_ = platform::currentDirectory().value_or("");
    }
    // Leaves the start directory before the TempDir members are destroyed, which happens after
    // this body.
    ~StartPlaceTest() override { EXPECT_EQ(::chdir(testStart_.c_str()), 0); }

    std::string file(const std::string& name) const { return (files_.path() / name).native(); }

    // The program started with `path` on its command line: the window is made, the path opened
    // before the window is shown, and the window shown.
    Outcome started(const std::string& path) {
        EXPECT_EQ(::chdir(start_.c_str()), 0);
        escaped_.messages().clear();
        std::unique_ptr<TForm1> form = readForm1();
        openAtStart(*form, path);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QCoreApplication::processEvents();
        return outcomeOf(*form);
    }

    // The user's way: the window started without a path, the folder opened in the directory
    // list, the file's row clicked.
    Outcome clicked(const std::string& folder, const std::string& name) {
        EXPECT_EQ(::chdir(start_.c_str()), 0);
        escaped_.messages().clear();
        std::unique_ptr<TForm1> form = readForm1();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // A failed ASSERT inside walkTo ends only walkTo. This function goes on and then also
        // reports the missing row.
        walkTo(*form->DirectoryListBox1, folder);
        TFileListBox& list = *form->FileListBox1;
        const auto& items = list.items();
        // Compares the list's own strings byte by byte, so the name that is not UTF-8 is found
        // without passing through a QString.
        const auto row = std::find(items.begin(), items.end(), name);
        EXPECT_NE(row, items.end()) << name << " is not listed";
        // ASSERT cannot be used in a function that returns a value, so this test keeps end() from
        // being turned into a row number.
        if (row != items.end()) {
            const QModelIndex index = list.model()->index(static_cast<int>(row - items.begin()), 0);
            // A row outside the viewport would have its centre outside too, and the click would
            // miss it.
            list.scrollTo(index);
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(index).center());
        }
        return outcomeOf(*form);
    }

    // What the directory list reports when the user opens `folder` in it.
    std::vector<std::string> reportsOnOpening(const std::string& folder) {
        EXPECT_EQ(::chdir(start_.c_str()), 0);
        escaped_.messages().clear();
        std::unique_ptr<TForm1> form = readForm1();
        // The result is read from the collected messages, so the call goes through runGuarded
        // instead of being made bare. The window need not be shown for that.
        platform::runGuarded([&] { form->DirectoryListBox1->setDirectory(folder); });
        return escaped_.messages();
    }

    Outcome outcomeOf(const TForm1& form) const {
        Outcome outcome;
        outcome.directory = form.FileListBox1->directory();
        if (const auto row = form.FileListBox1->itemIndex()) {
            outcome.selected = form.FileListBox1->items()[static_cast<std::size_t>(*row)];
        }
        outcome.previewShown = form.Image1->isVisible();
        outcome.width = form.Label1->caption();
        outcome.height = form.Label2->caption();
        const TBitmap* picture = form.Image1->picture().bitmap();
        if (picture != nullptr && picture->pixels() != nullptr) {
            outcome.preview = *picture->pixels();
        }
        outcome.reports = escaped_.messages();
        return outcome;
    }

    // Opens "/" in the directory list, then each folder on the way down to `folder`.
    static void walkTo(TDirectoryListBox& list, const std::string& folder) {
        std::string path = "/";
        list.openRow(0);
        // relative_path() drops the leading "/", which row 0 has already opened. For "/tmp/abc"
        // the path looked for is "/tmp" and then "/tmp/abc".
        for (const auto& component : std::filesystem::path(folder).relative_path()) {
            path = (std::filesystem::path(path) / component).native();
            // Fetched again on each turn, since opening a row changes what the list holds. Rows
            // are matched by full path, as a folder may share its name with one above it.
            const auto& rows = list.rows();
            const auto row =
                std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.path == path; });
            ASSERT_NE(row, rows.end()) << path;
            list.openRow(static_cast<int>(row - rows.begin()));
        }
    }

    // Fixed screen values keep the preview from depending on the machine that runs the tests.
    platform::ScopedScreenFacts screen_{platform::Size{32, 32}, 32};
    // An earlier test of the program may have left it in a folder since removed.
    std::string testStart_ = platform::currentDirectory().value_or("/");
    TempDir startDirectory_;
    TempDir files_;
    TempDir home_;
    // Must stay below home_, whose path it uses.
    ScopedEnvironment homeVariable_{"HOME", home_.bytes()};
    ScopedEscapedExceptions escaped_;
    // Where each helper starts its window; a test may assign another folder before calling one.
    std::string start_;
};

TEST_F(StartPlaceTest, AnIconFileOpensInItsFolderSelectedAndPreviewed) {
    const Outcome outcome = started(file("small.ico"));
    EXPECT_EQ(outcome.directory, files_.bytes());
    EXPECT_EQ(outcome.selected, "small.ico");
    EXPECT_TRUE(outcome.previewShown);
    EXPECT_EQ(std::make_pair(outcome.width, outcome.height),
              std::make_pair(std::string("16"), std::string("16")));
    ASSERT_TRUE(outcome.preview.has_value());
    // This pixel lies outside the icon's own 16 by 16, so it can be red only if the preview is
    // drawn larger than the icon, while the labels still give the icon's size.
    EXPECT_EQ(outcome.preview->pixel(30, 30), kRedPixel);
    EXPECT_TRUE(outcome.reports.empty());

    EXPECT_EQ(::chdir(files_.path().c_str()), 0);
    // started() changes to start_ first, so this assignment is what makes the bare name resolve in
    // the files' folder.
    start_ = files_.bytes();
    EXPECT_EQ(started("small.ico"), outcome) << "a path relative to the current directory";
}

TEST_F(StartPlaceTest, AFileGivesWhatClickingItsRowGives) {
    for (const std::string name : {"small.ico", "green.exe", "corrupt.ico", "notes.txt", "-dash.ico",
                                   "\xff\xfe not UTF-8.ico", "huge.ico"}) {
        SCOPED_TRACE(name);
        const Outcome fromCommandLine = started(file(name));
        // Checked apart from the comparison below, which would also hold if neither way selected
        // anything.
        EXPECT_EQ(fromCommandLine.selected, name);
        EXPECT_EQ(fromCommandLine, clicked(files_.bytes(), name));
    }
    // Pins the message itself, since two runs that both reported nothing would still be equal.
    EXPECT_EQ(started(file("corrupt.ico")).reports,
              std::vector<std::string>{std::string(messages::localText(messages::kInvalidIcon))});
}

TEST_F(StartPlaceTest, AProgramFileIsNotSavedTheSaveBoxStartsUnticked) {
    const Outcome outcome = started(file("green.exe"));
    // Shows that the program was really handled, so the missing tmp.ico does not merely mean that
    // nothing happened.
    EXPECT_TRUE(outcome.previewShown);
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "tmp.ico"));
}

TEST_F(StartPlaceTest, AFolderOpensWithNothingSelected) {
    // Three spellings: plain, with a trailing slash, and "sub/..", which leads to the files' own
    // folder. The expected directory is the canonical form of each.
    for (const std::string& folder : {file("sub"), file("sub") + "/", file("sub/..")}) {
        SCOPED_TRACE(folder);
        const Outcome outcome = started(folder);
        EXPECT_EQ(outcome.directory, std::filesystem::canonical(folder).native());
        EXPECT_EQ(outcome.selected, "");
        EXPECT_FALSE(outcome.previewShown);
        EXPECT_TRUE(outcome.reports.empty());
    }
}

TEST_F(StartPlaceTest, APathThatCannotBeEnteredIsReportedAsOpeningItThereIsAndTheWindowStaysAtTheStart) {
    struct Case {
        const char* name;
        std::string path;
        std::string_view message;
    };
    // "missing" and "notes.txt/inside" fail differently: the first name does not exist, while the
    // second treats a regular file as a folder, so their messages differ.
    const Case cases[] = {
        {"nothing there", file("missing"), messages::kFileNotFound},
        {"a link to nothing", file("dangling.ico"), messages::kFileNotFound},
        {"a file taken for a folder", file("notes.txt/inside"), messages::kInvalidFileName},
        {"an empty operand", "", messages::kFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = started(c.path);
        EXPECT_EQ(outcome.reports, std::vector<std::string>{std::string(messages::localText(c.message))});
        // reportsOnOpening() clears the shared messages, which is harmless here because the
        // Outcome keeps its own copy.
        EXPECT_EQ(outcome.reports, reportsOnOpening(c.path));
        EXPECT_EQ(outcome.directory, start_);
        EXPECT_EQ(outcome.selected, "");
    }
}

TEST_F(StartPlaceTest, AFileTheListDoesNotShowIsNamedOnStandardErrorAndNothingIsSelected) {
    struct Case {
        std::string path;
        std::string folder;
    };
    // A hidden file, a FIFO and a device: the folder still opens, but the list has no row to
    // select.
    const Case cases[] = {
        {file(".hidden.ico"), files_.bytes()},
        {file("fifo.ico"), files_.bytes()},  // never opened: a FIFO without a writer would block
        {"/dev/null", "/dev"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ::testing::internal::CaptureStderr();
        const Outcome outcome = started(c.path);
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string name = std::filesystem::path(c.path).filename().native();
        EXPECT_EQ(outcome.directory, c.folder);
        EXPECT_EQ(outcome.selected, "");
        EXPECT_FALSE(outcome.previewShown);
        EXPECT_TRUE(outcome.reports.empty());
        // Searches for part of the text because the message continues after these words. For
        // "/dev/null" the part is "'null' is not in the file list".
        EXPECT_NE(said.find("'" + name + "' is not in the file list"), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace quillbeck::testing::start_place
