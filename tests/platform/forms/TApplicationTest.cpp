/*
 * Runs TApplication around a TTestForm and checks its title, how its main window starts and ends,
 * and where exceptions that escape handlers go. The fixture installs a definition, creates the
 * window, queues the scenario on a timer and enters the loop; the scenario acts inside the loop,
 * and closing the window lets run() return. Error reports are captured throughout and compared
 * afterwards. Anything that shapes the start, such as the show command, has to be set before run()
 * is called.
 */
#include "TestForms.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/TApplication.h"
#include "platform/system/Exceptions.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace quillbeck::testing {
namespace {

TEST(TApplicationTest, TitleComesFromTheProgramFilesName) {
    struct Case {
        const char* path;
        std::string expected;
    };
    // The title is the file name up to its first period, so my.tool.exe gives "my" and .hidden
    // gives nothing. A name all in capitals keeps only its first one, beyond ASCII as well, while
    // the mixed case of Viewer is left alone.
    const Case cases[] = {
        {"/usr/bin/quillbeck.exe", "quillbeck"},
        {"/usr/bin/QUILLBECK.EXE", "Quillbeck"},
        {"/opt/my.tool.exe", "my"},
        {"/opt/MY.TOOL.EXE", "My"},
        {"/usr/bin/quillbeck", "quillbeck"},
        {"/opt/tools.d/Viewer", "Viewer"},  // a period in a directory name does not count
        {"/opt/.hidden", ""},
        {"/opt/ÄPFEL.EXE", "Äpfel"},
        {"quillbeck", "quillbeck"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::applicationTitle(c.path), c.expected) << c.path;
    }
    TApplication application;
    // The title here comes from the test program itself, so renaming that executable changes the
    // expected text.
    EXPECT_EQ(application.title(), "platform_tests");
}

// Runs the application with a TTestForm as its main window; `during` runs inside the loop,
// after which the window is closed.
class RunningApplication : public ::testing::Test {
protected:
    // createForm sets `form` through its reference, so the timer's lambda can reach the window
    // through `this`. The timer is queued before the loop starts and fires once it runs. A
    // scenario has to return normally, because close() comes after it and is what ends the loop.
    void run(std::function<void()> during) {
        platform::ScopedFormDefinition definition("TTESTFORM", testFormDefinition());
        application.createForm(form);
        QTimer::singleShot(0, [this, during] {
            during();
            form->close();
        });
        application.run();
    }

    // Declared before the application so that it is destroyed after it, and still captures while
    // the application goes away.
    platform::ScopedErrorReportCapture reports;
    TApplication application;
    // Tests read this after run() has returned, so closing the main window must not delete it.
    TTestForm* form = nullptr;
};

TEST_F(RunningApplication, ClosingTheMainWindowEndsTheRun) {
    run([] {});
    EXPECT_TRUE(application.terminated());
    EXPECT_EQ(application.mainForm(), form);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(reports.reports().empty());
}

TEST_F(RunningApplication, EachFailingHandlerGivesOneReportAndTheLoopGoesOn) {
    int step = 0;
    run([&] {
        form->whenClicked = [&] {
            ++step;
            form->Label1->setCaption("changed before failing");
            // The step picks a different failure for each click: an Exception with a message, an
            // EAbort, an exception of the standard library, and an Exception with an empty
            // message.
            switch (step) {
                case 1:
                    throw EInOutError("ファイルが見つかりません", 2);
                case 2:
                    throw EAbort();
                case 3:
                    throw std::runtime_error("not one of the program's failures");
                default:
                    throw EInvalidGraphic("");
            }
        };
        // click() returns normally although the handler throws, because TTestButton calls it
        // through runGuarded; otherwise the first failure would end this loop.
        for (int i = 0; i < 4; ++i) {
            form->Button1->click();
        }
    });
    EXPECT_EQ(form->clicks, 4);
    const std::string title = application.title();
    // Four failures leave three reports, as EAbort is dropped silently.
    EXPECT_EQ(reports.reports(), (std::vector<platform::ErrorReport>{
                                     {title, "ファイルが見つかりません."},  // period appended
                                     {title, ""},  // not an Exception: shown without text
                                     {title, ""},  // empty message: no period
                                 }));
    EXPECT_EQ(form->Label1->caption(), "changed before failing") << "what the handler changed stays";
}

TEST_F(RunningApplication, AFailingHandlerReleasesTheMouseCapture) {
    QWidget* grabberBeforeFailure = nullptr;
    // Starts as something other than null, so that the null expected below can only come from the
    // call after the click.
    QWidget* grabberAfterFailure = form;
    run([&] {
        form->whenClicked = [&] {
            form->Button1->grabMouse();
            grabberBeforeFailure = QWidget::mouseGrabber();
            throw EInvalidOperation("dragging failed");
        };
        form->Button1->click();
        grabberAfterFailure = QWidget::mouseGrabber();
    });
    EXPECT_EQ(grabberBeforeFailure, form->Button1);
    EXPECT_EQ(grabberAfterFailure, nullptr);
    EXPECT_EQ(reports.reports().size(), 1u);
}

TEST_F(RunningApplication, ShowCommandMaximisedStartsTheWindowMaximised) {
    application.setShowCommand(platform::kShowMaximized);
    bool maximised = false;
    run([&] { maximised = form->isMaximized(); });
    EXPECT_TRUE(maximised);
    EXPECT_EQ(form->activations, 1);
}

TEST_F(RunningApplication, ShowCommandMinimisedDefersTheFirstActivationUntilRestored) {
    application.setShowCommand(platform::kShowMinimizedNoActive);
    bool minimised = false;
    // Starts at -1 so that a scenario that never ran cannot pass for a count of 0.
    int activationsWhileMinimised = -1;
    run([&] {
        // Lets the minimising arrive before the state is read. The second call below does the same
        // for restoring, so that the activation happens before run() closes the window.
        QApplication::processEvents();
        minimised = form->isMinimized();
        activationsWhileMinimised = form->activations;
        form->showNormal();
        QApplication::processEvents();
    });
    EXPECT_TRUE(minimised);
    EXPECT_EQ(activationsWhileMinimised, 0);
    EXPECT_EQ(form->activations, 1);
}

TEST(TApplicationTest, AFailedConstructionLeavesNoWindowAndTheReferenceNone) {
    platform::ScopedFormDefinition broken("TTESTFORM", "object TestForm: TTestForm\n  Bogus = 1\nend\n");
    TApplication application;
    TTestForm* reference = nullptr;
    EXPECT_THROW(application.createForm(reference), EReadError);
    // A caller tests its reference to see whether there is a window, so a failed one must not be
    // left in it, nor be kept as the main form.
    EXPECT_EQ(reference, nullptr);
    EXPECT_EQ(application.mainForm(), nullptr);
}

TEST(TApplicationTest, TheApplicationIsWhereEscapedExceptionsGo) {
    platform::ScopedErrorReportCapture reports;
    {
        TApplication application;
        platform::runGuarded([] { throw EInvalidOperation("guarded"); });
        EXPECT_EQ(reports.reports().size(), 1u);
    }
    // Once the application is gone, its handler is too.
    platform::runGuarded([] { throw EInvalidOperation("after"); });
    // The second exception was still stopped by runGuarded, or the test would have failed there,
    // but it reached no report.
    EXPECT_EQ(reports.reports().size(), 1u);
}

}  // namespace
}  // namespace quillbeck::testing
