/*
 * Shows real windows and checks their bounds, scroll bars, activation events and first focus. Each
 * test reads its own TTestForm, shows it and then either waits until the window system has exposed
 * or activated it, or lets pending events run through settle() before it looks. Activation depends
 * on which window of the program was active last, so the order in which windows are shown is part
 * of those tests.
 */
#include "TestForms.h"
#include "platform/forms/EventGuard.h"
#include "platform/system/Exceptions.h"
#include "support/EscapedExceptions.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace quillbeck::testing {
namespace {

// Call this after showing, hiding, minimising or resizing, so that the events these cause are
// handled before the result is checked.
void settle() {
    QApplication::processEvents();
}

TEST(TFormTest, OpensAtItsDesignedOuterBoundsFrameIncluded) {
    const auto form = readTestForm(testFormDefinition());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // frameGeometry() counts the title and borders, geometry() does not; the designed 300 x 200 is
    // the outer size.
    EXPECT_EQ(form->frameGeometry(), QRect(100, 80, 300, 200));
}

// The outer bounds are given once, at the first time the window is shown in the normal state;
// where the user has moved or resized it since, it stays.
TEST(TFormTest, TheDesignedBoundsAreGivenOnceAndTheUsersBoundsKept) {
    const auto minimised = readTestForm(testFormDefinition());
    // Showing the window minimised must not use up the one time the bounds are given, or restoring
    // it would open it at some other place.
    minimised->showMinimized();
    settle();
    minimised->showNormal();
    settle();
    EXPECT_EQ(minimised->frameGeometry(), QRect(100, 80, 300, 200)) << "given when first restored";

    const auto form = readTestForm(testFormDefinition());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // setGeometry() places the area inside the frame, so the check below compares geometry() and
    // not frameGeometry().
    form->setGeometry(QRect(50, 40, 250, 150));
    form->hide();
    form->show();
    settle();
    EXPECT_EQ(form->geometry(), QRect(50, 40, 250, 150));
}

TEST(TFormTest, ScrollBarsAppearOnlyWhileTheWindowIsSmallerThanItsControls) {
    // The controls cover 270 x 160 (Button1 reaches right 270, bottom 160).
    const auto form = readTestForm(testFormDefinition());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QRect button = form->Button1->geometry();

    struct Case {
        const char* name;
        QSize size;
        bool horizontal;
        bool vertical;
    };
    // The sizes are applied in turn to one window, so the last case also shows that both bars go
    // away again after "too small" brought them up. At 200 x 300, 200 is less than 270 but 300 is
    // more than 160, which gives a horizontal bar alone.
    const Case cases[] = {
        {"large enough", {300, 200}, false, false}, {"too narrow", {200, 300}, true, false},
        {"too low", {400, 120}, false, true},       {"too small", {150, 100}, true, true},
        {"large again", {400, 300}, false, false},
    };
    for (const Case& c : cases) {
        form->resize(c.size);
        settle();
        EXPECT_EQ(form->horizontalScrollBar()->isVisible(), c.horizontal) << c.name;
        EXPECT_EQ(form->verticalScrollBar()->isVisible(), c.vertical) << c.name;
        EXPECT_EQ(form->Button1->geometry(), button) << c.name << ": controls stay anchored top-left";
    }

    form->resize(200, 130);
    settle();
    EXPECT_TRUE(form->horizontalScrollBar()->isVisible());
    // Without Button1 the controls reach only right 110 (Label1, 10 + 100) and bottom 110 (Image1,
    // 60 + 50), which fit in 200 x 130.
    form->Button1->hide();
    settle();
    EXPECT_FALSE(form->horizontalScrollBar()->isVisible()) << "hidden controls take no room";
}

TEST(TFormTest, OnActivateRunsOnlyWhenFocusComesFromNoneOrAnotherWindow) {
    const auto first = readTestForm(testFormDefinition());
    first->show();
    // There is no settle() before this check: the first activation has to happen within show()
    // itself.
    EXPECT_EQ(first->activations, 1);
    EXPECT_EQ(first->lastSender, first.get());

    // Sending the event by hand makes the test independent of the window manager. The window
    // already counts as the active one, so nothing is added.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(first.get(), &activate);
    first->showMinimized();
    settle();
    first->showNormal();
    settle();
    EXPECT_EQ(first->activations, 1) << "reactivating and restoring the same window";

    const auto second = readTestForm(testFormDefinition());
    second->show();
    EXPECT_EQ(second->activations, 1);
    // Showing the second window made it the last active one, so the same event now counts for the
    // first.
    QApplication::sendEvent(first.get(), &activate);
    EXPECT_EQ(first->activations, 2) << "the focus came back from another window of the program";
}

TEST(TFormTest, AWindowShownMinimisedIsActivatedWhenRestored) {
    const auto form = readTestForm(testFormDefinition());
    form->showMinimized();
    settle();
    EXPECT_EQ(form->activations, 0);
    form->showNormal();
    settle();
    EXPECT_EQ(form->activations, 1);
}

TEST(TFormTest, AFailingOnActivateReachesTheErrorHandlingAndTheWindowStays) {
    const ScopedEscapedExceptions escaped;
    const auto form = readTestForm(testFormDefinition());
    // Set before show(), because the activation runs inside that call; the exception must not come
    // out of it either.
    form->whenActivated = [] { throw EInvalidOperation("activation failed"); };
    form->show();
    EXPECT_EQ(escaped.messages(), std::vector<std::string>{"activation failed"});
    EXPECT_TRUE(form->isVisible());
}

TEST(TFormTest, TheFirstControlInTabOrderHasTheFocusOnceActive) {
    const auto form = readTestForm(testFormDefinition());
    form->show();
    form->activateWindow();
    // focusWidget() is null until a window of the program is active, so exposure alone would not
    // be enough. Button1 is the only control here with a TabOrder.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(QApplication::focusWidget(), form->Button1);
}

}  // namespace
}  // namespace quillbeck::testing
