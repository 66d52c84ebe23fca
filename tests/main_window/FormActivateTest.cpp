/*
 * Checks what the window does when it is first shown: it writes the kernel version into a label,
 * puts the preview in its working place, hides the icon size row and gives the focus to the drive
 * selector. The tests read a form, show it and look at its controls; some replace the kernel
 * release or the screen facts beforehand. One changes the controls afterwards to prove that later
 * activations leave them alone.
 */
#include "Form1Fixture.h"
#include "platform/forms/FormScaling.h"
#include "platform/graphics/ScreenFacts.h"
#include "platform/system/KernelVersion.h"

#include <QTest>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/utsname.h>

namespace quillbeck::testing {
namespace {

// Remembers a label's caption as it is when the label is first painted.
class FirstPaintedCaption : public QObject {
public:
    // Must be made before the window is shown, or the first painting is missed. The label is kept
    // by reference and has to outlive every event filtered here.
    explicit FirstPaintedCaption(TLabel& label) : label_(label) { label.installEventFilter(this); }
    // Stays empty until the first paint event, so a label that was never painted fails the
    // comparison.
    std::optional<std::string> caption;

protected:
    // A filter sees the event before the label does, so the caption taken is the one about to be
    // drawn.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !caption) {
            caption = label_.caption();
        }
        // False passes the event on; true would keep the label from being painted at all.
        return false;
    }

private:
    TLabel& label_;
};

// Works out the expected text apart from the program, from uname(). A release of "6.1.0-18-amd64"
// is read as 6, a full stop and 1, the rest is ignored, and the result is "6 . 1".
std::string runningKernelVersionText() {
    utsname names{};
    EXPECT_EQ(uname(&names), 0);
    std::istringstream release(names.release);
    unsigned major = 0;
    unsigned minor = 0;
    char period = 0;
    EXPECT_TRUE(release >> major >> period >> minor && period == '.') << names.release;
    return std::to_string(major) + " . " + std::to_string(minor);
}

TEST(FormActivateTest, ShowsTheRunningVersionBeforeTheWindowIsFirstPainted) {
    const auto form = readForm1();
    FirstPaintedCaption firstPaint(*form->Label5);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QApplication::processEvents();
    EXPECT_EQ(form->Label5->caption(), runningKernelVersionText());
    EXPECT_EQ(firstPaint.caption, runningKernelVersionText());
    // The label must also have resized itself from its designed text to the version number.
    EXPECT_EQ(form->Label5->size(), labelTextSize(*form->Label5));
}

TEST(FormActivateTest, JoinsMajorAndMinorWithSpaceFullStopSpace) {
    struct Case {
        const char* release;
        const char* expected;
    };
    const Case cases[] = {
        {"5.1", "5 . 1"},
        {"6.0", "6 . 0"},
        {"10.0", "10 . 0"},
        {"6.1.0-18-amd64", "6 . 1"},
    };
    for (const Case& c : cases) {
        platform::ScopedKernelRelease release(c.release);
        const auto form = readForm1();
        // No events are processed before the check, so the caption has to be set by the time
        // show() returns.
        form->show();
        EXPECT_EQ(form->Label5->caption(), c.expected) << c.release;
    }
}

// The preview ends up in the same rectangle whatever layout it started from: at 96 pixels per inch
// it is read as 19, 282 in 46 x 39.
TEST(FormActivateTest, PlacesThePreviewAtItsWorkingPlaceAndHidesTheIconSizeRow) {
    struct Setting {
        const char* name;
        int pixelsPerInch;
        std::optional<int> measured;
    };
    const Setting settings[] = {
        {"designed layout", 120, 15},
        {"rescaled at 120 ppi", 120, std::nullopt},
        {"rescaled at 96 ppi", 96, std::nullopt},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        platform::ScopedScreenFacts screen(std::nullopt, std::nullopt, setting.pixelsPerInch);
        std::optional<platform::ScopedMeasuredTextHeight> measured;
        if (setting.measured) {
            measured.emplace(*setting.measured);
        }
        const auto form = readForm1();
        form->show();
        EXPECT_EQ(form->Image1->geometry(), QRect(24, 340, 70, 70));
        EXPECT_TRUE(form->Image1->isHidden());
        EXPECT_TRUE(form->Label1->isHidden());
        EXPECT_TRUE(form->Label2->isHidden());
        EXPECT_TRUE(form->Label3->isHidden());
        EXPECT_TRUE(form->Label4->isVisible());
        EXPECT_TRUE(form->Label5->isVisible());
        EXPECT_EQ(form->Label4->caption(), "Windows Version");
    }
}

TEST(FormActivateTest, RunsOnceAndNotOnLaterActivations) {
    const auto form = readForm1();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // What a later file selection would leave behind.
    form->Image1->show();
    form->Label1->show();
    form->Label5->setCaption("kept");

    // Three ways of activating follow: a bare event, minimising and restoring, and a request to
    // the window system. A second run of the handler would hide the preview and Label1 again and
    // overwrite "kept".
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(form.get(), &activate);
    form->showMinimized();
    QApplication::processEvents();
    form->showNormal();
    QApplication::processEvents();
    form->activateWindow();
    QApplication::processEvents();

    EXPECT_TRUE(form->Image1->isVisible());
    EXPECT_TRUE(form->Label1->isVisible());
    EXPECT_EQ(form->Label5->caption(), "kept");
}

TEST(FormActivateTest, TheFocusGoesToTheDriveSelector) {
    const auto form = readForm1();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // The focus may rest on an inner part of the selector, which counts as well.
    EXPECT_TRUE(focused == form->DriveComboBox1 || form->DriveComboBox1->isAncestorOf(focused));
}

}  // namespace
}  // namespace quillbeck::testing
