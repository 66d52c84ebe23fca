/*
 * Asks Qt's accessibility interfaces what a screen reader would be told about a form's controls.
 * Both tests build the same form from definition text, show it and wait until it is on screen,
 * then question the controls through accessibleOf. The first compares roles and names and looks
 * into a drop-down list; the second hides controls and shows them again to see which texts return.
 */
#include "TestForms.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

// A namespace of its own: test files are compiled together in batches.
namespace quillbeck::testing::accessibility {
namespace {

// The test window with an image named in its definition, as the program's preview is.
std::unique_ptr<TTestForm> namedImageForm() {
    // The name 'Preview' that the first test expects comes from the AccessibleName line of this
    // definition; no code sets it later.
    return readTestForm(
        testFormDefinition("  object Image2: TImage\n"
                           "    Left = 80\n"
                           "    Top = 60\n"
                           "    Width = 50\n"
                           "    Height = 50\n"
                           "    AccessibleName = 'Preview'\n"
                           "  end\n"));
}

// Qt keeps the interface in a cache of its own, so callers get a reference and must not delete it.
QAccessibleInterface& accessibleOf(QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(accessible, nullptr);
    return *accessible;
}

TEST(AccessibilityTest, EachControlTellsWhatItIsAndWhatItIsCalled) {
    const auto form = namedImageForm();
    // Named without a caption of its own, as the window's drive selector is.
    auto* drives = new QComboBox(form->clientArea());
    // The first item added to an empty combo box becomes the current one, which is why the value
    // read below is "/: [System]" though nothing was selected.
    drives->addItems({QStringLiteral("/: [System]"), QStringLiteral("/home: []")});
    drives->setAccessibleName(QStringLiteral("Drives"));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

    struct Case {
        const char* what;
        QObject* object;
        QAccessible::Role role;
        QString name;
    };
    const Case cases[] = {
        {"the window, by its caption", form.get(), QAccessible::Window, QStringLiteral("Test window")},
        {"a label, by its caption", form->Label1, QAccessible::StaticText, QStringLiteral("A label")},
        {"an image, by the definition's name",
         form->clientArea()->findChild<TImage*>(QStringLiteral("Image2")), QAccessible::Graphic,
         QStringLiteral("Preview")},
        {"a drop-down list, by its own name", drives, QAccessible::ComboBox, QStringLiteral("Drives")},
    };
    for (const Case& c : cases) {
        QAccessibleInterface& accessible = accessibleOf(c.object);
        EXPECT_EQ(accessible.role(), c.role) << c.what;
        EXPECT_EQ(accessible.text(QAccessible::Name), c.name) << c.what;
    }
    QAccessibleInterface& dropDown = accessibleOf(drives);
    EXPECT_EQ(dropDown.text(QAccessible::Value), QStringLiteral("/: [System]"));
    // The box is not editable, so its list is the only child and there is no line edit beside it.
    ASSERT_EQ(dropDown.childCount(), 1);
    EXPECT_EQ(dropDown.child(0)->object(), static_cast<QObject*>(drives->view()));
    EXPECT_EQ(dropDown.indexOfChild(dropDown.child(0)), 0);
}

// What is not on screen is not read out: a hidden label's caption, a hidden image's description.
TEST(AccessibilityTest, HiddenControlsSayNothingOfWhatTheyHeld) {
    const auto form = namedImageForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Fetched once while the label is visible and used again after hiding it, so the same
    // interface has to answer from the present state.
    QAccessibleInterface& label = accessibleOf(form->Label1);

    form->Label1->hide();
    EXPECT_EQ(label.text(QAccessible::Name), QString());
    form->Label1->show();
    EXPECT_EQ(label.text(QAccessible::Name), QStringLiteral("A label"));

    form->Image1->setAccessibleDescription(QStringLiteral("Icon Size 32 × 32, a.ico"));
    EXPECT_EQ(accessibleOf(form->Image1).text(QAccessible::Description),
              QStringLiteral("Icon Size 32 × 32, a.ico"));
    // Unlike the label's caption, the image's description does not come back: hiding drops it, and
    // it stays empty after showing until a new one is set.
    form->Image1->hide();
    form->Image1->show();
    EXPECT_EQ(accessibleOf(form->Image1).text(QAccessible::Description), QString());
}

}  // namespace
}  // namespace quillbeck::testing::accessibility
