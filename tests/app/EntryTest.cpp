/*
 * Runs the program's entry whole, event loop included, and checks its exit code, the window in
 * Form1 and the error reports. A run lasts until its window is closed, so a test that expects a
 * window queues a zero timer first; the timer fires inside the loop, looks at the window and
 * closes it. Where construction fails there is no window to close, and those tests queue nothing.
 * Reports are captured, and a callback on them lets a test look at the screen at the moment of the
 * report.
 */
#include "app/Quillbeck.h"
#include "main_window/Quillbeck1.h"
#include "platform/files/Directory.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/FormDefinition.h"
#include "platform/forms/TApplication.h"
#include "platform/text/Messages.h"
#include "support/IconFileBuilder.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

namespace quillbeck {
namespace {

// Asks Qt for all top-level widgets and not Form1, so it can be called from a report that comes
// before the window is ready.
bool anyWindowVisible() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            return true;
        }
    }
    return false;
}

class EntryTest : public ::testing::Test {
protected:
    // Form1 is global and still set when a run has ended, so it is cleared here to let the next
    // test start without a window.
    ~EntryTest() override { Form1 = nullptr; }

    platform::ScopedErrorReportCapture reports;
};

TEST_F(EntryTest, ClosingTheWindowEndsTheProgramWithExitCodeZero) {
    TApplication Application(kQuillbeckIdentity);
    std::string versionWhileRunning;
    QTimer::singleShot(0, [&] {
        versionWhileRunning = Form1->Label5->caption();
        Form1->close();
    });
    EXPECT_EQ(runQuillbeck(Application), 0);
    EXPECT_NE(Form1, nullptr);
    EXPECT_EQ(Application.mainForm(), Form1);
    // The caption is "Label5" until the first activation replaces it, so any other text shows that
    // the window was activated before the timer fired.
    EXPECT_NE(versionWhileRunning, "Label5");
    EXPECT_TRUE(reports.reports().empty());
}

TEST_F(EntryTest, AFailedConstructionShowsOneReportAndNoWindow) {
    struct Case {
        const char* name;
        std::optional<std::string> definition;
        std::string expectedText;
    };
    // With std::nullopt there is no TFORM1 definition to be found. The other two definitions exist
    // but cannot be read: one has no value after "Left =", the other names an unknown class. Both
    // of these give the same text.
    const Case cases[] = {
        {"no definition", std::nullopt, "リソース TFORM1 が見つかりません."},
        {"unreadable definition", "object Form1: TForm1\n  Left = \nend\n",
         "ストリームからの読み込みエラー."},
        {"unknown control class", "object Form1: TForm1\n  object X: TNoSuchControl\n  end\nend\n",
         "ストリームからの読み込みエラー."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture for each case, inside the fixture's own, so that the comparison below sees one
        // case's reports and not those of the cases before it.
        platform::ScopedErrorReportCapture caseReports;
        platform::ScopedFormDefinition definition("TFORM1", c.definition);
        TApplication Application(kQuillbeckIdentity);
        Application.setTitle("Quillbeck");
        // Starts as true so that the check below also fails if no report comes and the callback is
        // not run.
        bool visibleDuringReport = true;
        caseReports.onReport = [&](const platform::ErrorReport&) {
            visibleDuringReport = anyWindowVisible();
        };
        // A failed start also ends with 0: the failure shows in the report and the null pointers,
        // not in the exit code.
        EXPECT_EQ(runQuillbeck(Application), 0);
        EXPECT_EQ(caseReports.reports(), (std::vector<platform::ErrorReport>{{"Quillbeck", c.expectedText}}));
        EXPECT_FALSE(visibleDuringReport);
        EXPECT_EQ(Form1, nullptr);
        EXPECT_EQ(Application.mainForm(), nullptr);
    }
}

// A window whose construction fails with something that is no Exception.
class TBrokenForm : public TForm {
public:
    // The TForm base is complete when the body throws, so its destructor runs as the exception
    // leaves.
    explicit TBrokenForm(TApplication* owner) : TForm(owner) { throw std::runtime_error("not an Exception"); }
};

TEST_F(EntryTest, AFailureThatIsNoExceptionIsShownWithoutText) {
    TApplication Application(kQuillbeckIdentity);
    TBrokenForm* reference = nullptr;
    // The entry's inner part is called directly, with a pointer of the broken class in Form1's
    // place. The text "not an Exception" must not reach the report, whose text stays empty.
    EXPECT_EQ(runApplication(Application, reference), 0);
    EXPECT_EQ(reports.reports(), (std::vector<platform::ErrorReport>{{Application.title(), ""}}));
}

TEST_F(EntryTest, ReportsAreCaptionedWithTheApplicationTitleNotTheWindowCaption) {
    TApplication Application(kQuillbeckIdentity);
    // The title comes from the program's path: "/opt/MY.TOOL.EXE" gives "My". It differs from the
    // window's caption, so the report shows which of the two it uses.
    Application.setTitle(platform::applicationTitle("/opt/MY.TOOL.EXE"));
    QTimer::singleShot(0, [&] {
        // runGuarded turns the exception into a report; without it the exception would pass from
        // the timer's callback into Qt's event loop, which does not support that.
        platform::runGuarded([] { throw EInvalidOperation("failed"); });
        Form1->close();
    });
    runQuillbeck(Application);
    EXPECT_EQ(reports.reports(), (std::vector<platform::ErrorReport>{{"My", "failed."}}));
    EXPECT_EQ(Form1->windowTitle(), "Quillbeck Ver 1.0");
}

TEST_F(EntryTest, StartedMinimisedTheWindowIsActivatedOnlyWhenRestored) {
    TApplication Application(kQuillbeckIdentity);
    Application.setShowCommand(platform::kShowMinimizedNoActive);
    std::string captionWhileMinimised;
    bool imageVisibleWhileMinimised = false;
    QTimer::singleShot(0, [&] {
        // Handles the events still waiting, so that an activation wrongly sent to the minimised
        // window would already have changed the caption read next.
        QApplication::processEvents();
        captionWhileMinimised = Form1->Label5->caption();
        imageVisibleWhileMinimised = !Form1->Image1->isHidden();
        // Restoring the window brings the activation, and the events are processed once more so
        // that it is handled before the window closes.
        Form1->showNormal();
        QApplication::processEvents();
        Form1->close();
    });
    runQuillbeck(Application);
    // Before activation the caption is as it was defined and the image is visible; activation
    // changes the first and hides the second.
    EXPECT_EQ(captionWhileMinimised, "Label5");
    EXPECT_TRUE(imageVisibleWhileMinimised);
    EXPECT_NE(Form1->Label5->caption(), "Label5");
    EXPECT_TRUE(Form1->Image1->isHidden());
}

TEST_F(EntryTest, GivenAFileTheRunShowsItsFolderWithTheFileSelectedAfterTheFirstActivation) {
    const testing::TempDir folder;
    const std::filesystem::path icon = folder.writeFile(
        "icon.ico", testing::asString(testing::iconFile({testing::IconEntry{
                        .width = 48, .height = 48, .image = testing::solidImage(48, 48, 0xFF0000FF)}})));
    // The run moves the process into the folder it shows, so the starting directory is noted here
    // for the return at the end.
    const std::string start = platform::currentDirectory().value_or("/");
    TApplication Application(kQuillbeckIdentity);
    std::string selected;
    bool previewShown = false;
    std::string width;
    // Queued behind the selection, which the entry queues once the window is made.
    QTimer::singleShot(0, [&] {
        // The outer timer fires ahead of the selection, but the inner one is queued only then and
        // so has to wait behind it.
        QTimer::singleShot(0, [&] {
            selected = Form1->FileListBox1->fileName();
            previewShown = Form1->Image1->isVisible();
            width = Form1->Label1->caption();
            Form1->close();
        });
    });
    EXPECT_EQ(runQuillbeck(Application, icon.native()), 0);
    // The list gives the file's resolved path, so the expected path is resolved too; the temporary
    // folder may itself be reached through a link.
    EXPECT_EQ(selected, std::filesystem::canonical(icon).native());
    EXPECT_TRUE(previewShown) << "the first activation hides the preview before the selection shows it";
    EXPECT_EQ(width, "48");
    EXPECT_TRUE(reports.reports().empty());
    EXPECT_EQ(::chdir(start.c_str()), 0);
}

TEST_F(EntryTest, GivenAPathThatCannotBeEnteredTheReportComesBeforeTheWindowInTheCurrentDirectory) {
    const std::string start = platform::currentDirectory().value_or("/");
    TApplication Application(kQuillbeckIdentity);
    bool visibleDuringReport = true;
    // Set to true beforehand for the same reason as above: a report that never comes must not pass
    // as one without a window.
    reports.onReport = [&](const platform::ErrorReport&) { visibleDuringReport = anyWindowVisible(); };
    std::string shown;
    QTimer::singleShot(0, [&] {
        shown = Form1->FileListBox1->directory();
        Form1->close();
    });
    EXPECT_EQ(runQuillbeck(Application, start + "/no such folder"), 0);
    EXPECT_EQ(reports.reports(),
              (std::vector<platform::ErrorReport>{
                  {Application.title(), std::string(messages::localText(messages::kFileNotFound)) + "."}}));
    EXPECT_FALSE(visibleDuringReport);
    // The run goes on after the report, and the window opens in the directory where the process
    // already was.
    EXPECT_EQ(shown, start);
}

TEST_F(EntryTest, TheApplicationIconIsTheWindowsIcon) {
    TApplication Application(kQuillbeckIdentity);
    const QImage application = QApplication::windowIcon().pixmap(48, 48).toImage();
    QTimer::singleShot(0, [&] { Form1->close(); });
    runQuillbeck(Application);
    // The icons are compared as 48 by 48 images, since QIcon has no comparison of its own. This
    // check keeps two missing icons, both null images, from passing as equal.
    EXPECT_FALSE(application.isNull());
    EXPECT_EQ(application, Form1->windowIcon().pixmap(48, 48).toImage());
}

}  // namespace
}  // namespace quillbeck
