/*
 * Checks the window as it stands right after being read from its definition, and again once it is
 * shown: where the controls lie, which fonts they use, in what order they are made and how the
 * focus moves. A test that depends on the resolution puts its screen facts in force first and only
 * then reads the form, because the layout follows from them. Showing the window moves the preview
 * and hides some labels, so the definition's own layout is compared before show().
 */
#include "Form1Fixture.h"
#include "platform/forms/FormScaling.h"
#include "platform/graphics/ScreenFacts.h"

#include <QFontInfo>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace quillbeck::testing {
namespace {

// The family the controls ask for, with full-width letters that must match exactly. The font it
// resolves to has another name, so the two are checked separately.
constexpr const char* kWindowFontFamily = "ＭＳ Ｐゴシック";

// One control as the window should have it. Labels size themselves to their text, so their
// width is that of their text in their font; their height is given.
struct ControlLayout {
    const char* name;
    // For a label the width 0 is only a filler: its top left corner and its height are compared,
    // never its width.
    QRect bounds;
    int fontPixels;
    // True where the control has a font set on itself, false where it takes the window's.
    bool ownFont;
    // Compared for labels and the check box only.
    const char* caption;
};

// Looks each expected control up by name and compares it by its kind: a label by position and text
// size, another control by its whole rectangle. A missing control ends this helper but not the
// calling test, since ASSERT returns only from the function it stands in.
void expectLayout(const TForm1& form, const std::vector<ControlLayout>& expected, const char* setting) {
    for (const ControlLayout& c : expected) {
        SCOPED_TRACE(std::string(setting) + ", " + c.name);
        QWidget* control = controlNamed(form, c.name);
        ASSERT_NE(control, nullptr);
        // isHidden() tells of an explicit hide, so it works before the window is shown, when
        // isVisible() would be false for every control.
        EXPECT_FALSE(control->isHidden());
        if (const auto* label = qobject_cast<TLabel*>(control)) {
            EXPECT_EQ(control->pos(), c.bounds.topLeft());
            EXPECT_EQ(control->size(), labelTextSize(*label));
            EXPECT_EQ(control->height(), c.bounds.height());
            EXPECT_EQ(label->caption(), c.caption);
        } else {
            EXPECT_EQ(control->geometry(), c.bounds);
        }
        if (const auto* checkBox = qobject_cast<TCheckBox*>(control)) {
            EXPECT_EQ(checkBox->caption(), c.caption);
            EXPECT_FALSE(checkBox->checked());
        }
        EXPECT_EQ(control->font().family(), QString::fromUtf8(kWindowFontFamily));
        // font() gives the family asked for; QFontInfo gives the one really used, so this fails
        // where the substitute font is absent.
        EXPECT_EQ(QFontInfo(control->font()).family(), "Ume P Gothic");
        EXPECT_EQ(control->font().pixelSize(), c.fontPixels);
        EXPECT_EQ(control->testAttribute(Qt::WA_SetFont), c.ownFont);
    }
}

// The height of the rows of both lists.
void expectRowHeight(const TForm1& form, int height, const char* setting) {
    // Without a row sizeHintForRow() has nothing to measure, so an empty list must fail here
    // first.
    ASSERT_GT(form.DirectoryListBox1->model()->rowCount(), 0);
    EXPECT_EQ(form.DirectoryListBox1->sizeHintForRow(0), height) << setting;
    ASSERT_GT(form.FileListBox1->model()->rowCount(), 0);
    EXPECT_EQ(form.FileListBox1->sizeHintForRow(0), height) << setting;
}

// At 120 pixels per inch the window font measures 15, as the window was designed with, and
// every control is where the definition puts it. At 96 it measures 12 and every control is
// rescaled by 12/15; a font whose text measured 16 at 120 would rescale them by 16/15. The
// drive selector's height follows its font: 26 for a text of 20, as designed. List rows are 20
// high, or as high as their font's text where that is higher.
TEST(Form1LayoutTest, TheControlsAreRescaledByTheMeasuredTextHeightOnlyWhereItDiffersFromTheDesigned) {
    struct Setting {
        const char* name;
        int pixelsPerInch;
        // Empty where the text is really measured; otherwise the height to pretend.
        std::optional<int> measuredOverride;
        int measured;
        int rowHeight;
        std::vector<ControlLayout> controls;
    };
    // Edges are scaled and rounded, and the size is what lies between them. Image1 at 16/15: left
    // 24 gives 25.6, so 26; right 81 gives 86.4, so 86; the width is 60, although 57 * 16/15 =
    // 60.8 would round to 61. Own fonts go up to the next whole pixel: 23 * 12/15 = 18.4 gives 19,
    // and 20 * 16/15 = 21.3 gives 22.
    const Setting settings[] = {
        {"120 ppi",
         120,
         std::nullopt,
         15,
         20,
         {
             {"Image1", {24, 352, 57, 49}, 15, false, ""},
             {"Label1", {336, 384, 0, 23}, 23, true, "Label1"},
             {"Label2", {408, 384, 0, 23}, 23, true, "Label2"},
             {"Label3", {152, 384, 0, 23}, 23, true, "Icon Size"},
             {"Label4", {152, 352, 0, 23}, 23, true, "Windows Version"},
             {"Label5", {336, 355, 0, 23}, 23, true, "Label5"},
             {"DriveComboBox1", {24, 16, 145, 26}, 20, true, ""},
             {"DirectoryListBox1", {24, 56, 257, 273}, 20, true, ""},
             {"FileListBox1", {296, 56, 241, 273}, 20, true, ""},
             {"CheckBox1", {208, 16, 105, 26}, 15, false, "ＳａｖｅＩｃｏｎ"},
         }},
        {"96 ppi",
         96,
         std::nullopt,
         12,
         20,
         {
             {"Image1", {19, 282, 46, 39}, 12, false, ""},
             {"Label1", {269, 307, 0, 19}, 19, true, "Label1"},
             {"Label2", {326, 307, 0, 19}, 19, true, "Label2"},
             {"Label3", {122, 307, 0, 19}, 19, true, "Icon Size"},
             {"Label4", {122, 282, 0, 19}, 19, true, "Windows Version"},
             {"Label5", {269, 284, 0, 19}, 19, true, "Label5"},
             {"DriveComboBox1", {19, 13, 116, 22}, 16, true, ""},
             {"DirectoryListBox1", {19, 45, 206, 218}, 16, true, ""},
             {"FileListBox1", {237, 45, 193, 218}, 16, true, ""},
             {"CheckBox1", {166, 13, 84, 21}, 12, false, "ＳａｖｅＩｃｏｎ"},
         }},
        {"120 ppi, text 16",
         120,
         16,
         16,
         22,
         {
             {"Image1", {26, 375, 60, 53}, 15, false, ""},
             {"Label1", {358, 410, 0, 25}, 25, true, "Label1"},
             {"Label2", {435, 410, 0, 25}, 25, true, "Label2"},
             {"Label3", {162, 410, 0, 25}, 25, true, "Icon Size"},
             {"Label4", {162, 375, 0, 25}, 25, true, "Windows Version"},
             {"Label5", {358, 379, 0, 25}, 25, true, "Label5"},
             {"DriveComboBox1", {26, 17, 154, 28}, 22, true, ""},
             {"DirectoryListBox1", {26, 60, 274, 291}, 22, true, ""},
             {"FileListBox1", {316, 60, 257, 291}, 22, true, ""},
             {"CheckBox1", {222, 17, 112, 28}, 15, false, "ＳａｖｅＩｃｏｎ"},
         }},
    };
    for (const Setting& setting : settings) {
        platform::ScopedScreenFacts screen(std::nullopt, std::nullopt, setting.pixelsPerInch);
        // Declared before the form, so that the pretended height is in force while the form is
        // read and outlives it.
        std::optional<platform::ScopedMeasuredTextHeight> measured;
        if (setting.measuredOverride) {
            measured.emplace(*setting.measuredOverride);
        }
        const auto form = readForm1();
        // Confirms the premise first: with another measured height each rectangle below would fail
        // for a reason hard to see.
        ASSERT_EQ(platform::measuredTextHeight(form->font()), setting.measured) << setting.name;
        // The window's own font follows the resolution and not the measured height, so it stays 15
        // where the text is said to measure 16.
        EXPECT_EQ(form->font().pixelSize(), setting.pixelsPerInch == 120 ? 15 : 12) << setting.name;
        expectLayout(*form, setting.controls, setting.name);
        expectRowHeight(*form, setting.rowHeight, setting.name);

        // Only now, since activation would move Image1 and hide labels that expectLayout() wants
        // unhidden.
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        EXPECT_EQ(form->frameGeometry(), QRect(323, 191, 574, 475)) << setting.name << ": never rescaled";
    }
}

// Once shown and activated (the preview placed at 24, 340 in 70 x 70), no control covers
// another: not the directory list the preview, not the version number "Windows Version".
TEST(Form1LayoutTest, NoControlCoversAnother) {
    for (const int pixelsPerInch : {120, 96}) {
        platform::ScopedScreenFacts screen(std::nullopt, std::nullopt, pixelsPerInch);
        const auto form = readForm1();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_EQ(form->Image1->geometry(), QRect(24, 340, 70, 70));
        // Hidden controls are in this list too, so the labels of the icon size row must keep clear
        // of the others as well.
        const QList<QWidget*> controls =
            form->clientArea()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // Guards the loops below, which would pass without comparing anything if the search found
        // no controls.
        ASSERT_EQ(controls.size(), 10);
        for (qsizetype i = 0; i < controls.size(); ++i) {
            // Starting at i + 1 takes each pair once and never a control with itself: 45 pairs for
            // 10 controls. Rectangles that merely touch do not intersect.
            for (qsizetype j = i + 1; j < controls.size(); ++j) {
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << pixelsPerInch << " ppi: " << controls[i]->objectName().toStdString() << " "
                    << controls[j]->objectName().toStdString();
            }
        }
    }
}

// Everything here is read from a form that is never shown; the last expectation makes sure that
// reading the definition does not show it.
TEST(Form1LayoutTest, TheWindowHasItsCaptionIconColourAndNoMaximiseBox) {
    const auto form = readForm1();
    EXPECT_EQ(form->windowTitle(), "Quillbeck Ver 1.0");
    EXPECT_EQ(form->designedBounds(), QRect(323, 191, 574, 475));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // A window of fixed size would have equal limits.
    EXPECT_NE(form->minimumSize(), form->maximumSize()) << "resizable";
    EXPECT_TRUE(form->autoScroll());
    EXPECT_TRUE(form->windowIcon().availableSizes().contains(QSize(48, 48)));
    // The window is filled with the colour of button faces, not with the palette's usual window
    // colour.
    EXPECT_EQ(form->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
    EXPECT_FALSE(form->isVisible());
}

// The handlers reach the controls through the window's fields: each must be the control the
// definition made under its name, whatever the order of either.
TEST(Form1LayoutTest, EveryControlIsReachedThroughTheFieldOfItsName) {
    const auto form = readForm1();
    QStringList reached;
    for (QObject* child : form->clientArea()->children()) {
        // The client area may own objects that are not controls, and these have no field to match.
        if (!child->isWidgetType()) {
            continue;
        }
        const QByteArray name = child->objectName().toUtf8();
        // A name without a property yields an invalid QVariant and so a null pointer, which fails
        // against the child.
        EXPECT_EQ(form->property(name.constData()).value<QObject*>(), child) << name.constData();
        reached << child->objectName();
    }
    // Sorted because only completeness matters here; the list also shows that the loop did not run
    // over nothing.
    reached.sort();
    EXPECT_EQ(reached, QStringList({"CheckBox1", "DirectoryListBox1", "DriveComboBox1", "FileListBox1",
                                    "Image1", "Label1", "Label2", "Label3", "Label4", "Label5"}));
}

// Relies on Qt keeping children in the order they were added. Raising or lowering a control
// changes that order, so code that does so while the form is read would break this test.
TEST(Form1LayoutTest, TheControlsAreCreatedInTheDefinitionsOrder) {
    const auto form = readForm1();
    QStringList order;
    for (QObject* child : form->clientArea()->children()) {
        if (child->isWidgetType()) {
            order << child->objectName();
        }
    }
    EXPECT_EQ(order, QStringList({"Image1", "Label1", "Label2", "Label3", "Label4", "Label5",
                                  "DriveComboBox1", "DirectoryListBox1", "FileListBox1", "CheckBox1"}));
}

// The one of the four tab stops that holds the focus (or one of its parts does).
QWidget* focusedTabStop(const TForm1& form) {
    // Climbs from the focused widget until its parent is the client area, so an inner part of the
    // drive selector counts as the selector. Gives null when nothing has the focus or the focus
    // lies elsewhere.
    for (QWidget* widget = QApplication::focusWidget(); widget != nullptr; widget = widget->parentWidget()) {
        if (widget->parentWidget() == form.clientArea()) {
            return widget;
        }
    }
    return nullptr;
}

// The window must be active before keys are sent, because QApplication::focusWidget() is null
// while no window of the program has the focus.
TEST(Form1LayoutTest, TabRunsDrivesDirectoriesFilesCheckBoxAndRoundAgain) {
    const auto form = readForm1();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The starting place is recorded too, so four Tab presses make five entries and the last must
    // equal the first.
    std::vector<QWidget*> visited{focusedTabStop(*form)};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(focusedTabStop(*form));
    }
    EXPECT_EQ(visited, (std::vector<QWidget*>{form->DriveComboBox1, form->DirectoryListBox1,
                                              form->FileListBox1, form->CheckBox1, form->DriveComboBox1}));
}

// At 96 pixels per inch the file list ends at 237 + 193 = 430 across and the preview at 340 + 70 =
// 410 down, which the window's unscaled size has room for.
TEST(Form1LayoutTest, AtALowerResolutionTheWindowNeedsNoScrollBars) {
    platform::ScopedScreenFacts screen(std::nullopt, std::nullopt, 96);
    const auto form = readForm1();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QApplication::processEvents();
    EXPECT_FALSE(form->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(form->verticalScrollBar()->isVisible());
    // Smaller than 430 by 410 both ways, so both scroll bars must appear. This shows that their
    // absence above is not because they never come.
    form->resize(300, 200);
    QApplication::processEvents();
    EXPECT_TRUE(form->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(form->verticalScrollBar()->isVisible());
}

}  // namespace
}  // namespace quillbeck::testing
