/*
 * Feeds window definitions in text form to the reader and checks what it binds, applies and
 * refuses. Tests get their window from readTestForm, either with the standard definition, with
 * extra lines added to it, or with a small definition of their own; the last one builds the window
 * by hand because it needs the definition to be absent. Checks then look at the fields, the Qt
 * properties and the recorded events of the finished window, or at the exception that left the
 * reading.
 */
#include "TestForms.h"
#include "platform/system/Exceptions.h"
#include "platform/text/Messages.h"
#include "support/Raises.h"

#include <QFontInfo>
#include <gtest/gtest.h>

namespace quillbeck::testing {
namespace {

TEST(FormReaderTest, BindsControlsToFieldsAndEventsToHandlersByName) {
    const auto form = readTestForm(testFormDefinition());
    ASSERT_NE(form->Label1, nullptr);
    ASSERT_NE(form->Image1, nullptr);
    ASSERT_NE(form->Button1, nullptr);
    EXPECT_EQ(form->Label1->objectName(), "Label1");
    EXPECT_EQ(form->Label1->parentWidget(), form->clientArea());
    EXPECT_EQ(form->Label1->caption(), "A label");
    EXPECT_EQ(form->Button1->buddy, form->Label1);
    EXPECT_EQ(form->Image1->geometry(), QRect(10, 60, 50, 50));
    EXPECT_EQ(form->Button1->geometry(), QRect(150, 120, 120, 40));

    // click() emits its signal before it returns, so the handler's count can be read without an
    // event loop. OnActivate is bound by the same definition, but the window is never shown and
    // its count stays 0.
    form->Button1->click();
    EXPECT_EQ(form->clicks, 1);
    EXPECT_EQ(form->lastSender, form->Button1);
    EXPECT_EQ(form->activations, 0);
}

TEST(FormReaderTest, AppliesTheWindowsProperties) {
    const auto form = readTestForm(testFormDefinition());
    EXPECT_EQ(form->windowTitle(), "Test window");
    EXPECT_EQ(form->designedBounds(), QRect(100, 80, 300, 200));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    // BorderIcons lists biSystemMenu and biMinimize only, so the maximise button has to be
    // missing.
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form->font().family(), QString::fromUtf8("ＭＳ Ｐゴシック"));
    EXPECT_EQ(form->font().pixelSize(), 15);
    // QFont keeps the family that was asked for, while QFontInfo tells the one Qt resolved it to;
    // this line therefore depends on the substitution and on that font being installed.
    EXPECT_EQ(QFontInfo(form->font()).family(), "Ume P Gothic");
    // A control without a font of its own follows the window's.
    EXPECT_EQ(form->Label1->font().pixelSize(), 15);
    EXPECT_FALSE(form->isVisible());
}

TEST(FormReaderTest, LinksMayNameControlsDefinedLater) {
    const auto form =
        readTestForm(testFormDefinition("  object Button2: TTestButton\n"
                                        "    Buddy = Label2\n"
                                        "  end\n"
                                        "  object Label2: TLabel\n"
                                        "  end\n"));
    // TTestForm has no field called Button2, so the control is looked up by its object name among
    // the client area's children.
    const auto* button = form->clientArea()->findChild<TTestButton*>("Button2");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->buddy, nullptr);
    EXPECT_EQ(button->buddy->objectName(), "Label2");
}

TEST(FormReaderTest, AnythingItDoesNotUnderstandFailsTheReading) {
    struct Case {
        const char* name;
        std::string extra;
    };
    // Each extra text lands after Button1, inside the window's object. That is why a second Image1
    // collides with the standard one, and why Buddy = Image1 finds a control, but a TImage where
    // the setter takes a TLabel.
    const Case cases[] = {
        {"unknown class", "  object X1: TNoSuchControl\n  end\n"},
        {"unknown control property", "  object X1: TLabel\n    Colour = 3\n  end\n"},
        {"unknown window property", "  Opacity = 1\n"},
        {"handler the form does not publish",
         "  object X1: TTestButton\n    OnClick = NoSuchHandler\n  end\n"},
        {"link to no control", "  object X1: TTestButton\n    Buddy = Nobody\n  end\n"},
        {"link to a control of another class", "  object X1: TTestButton\n    Buddy = Image1\n  end\n"},
        {"two controls of one name", "  object Image1: TImage\n  end\n"},
        {"value of the wrong kind", "  object X1: TLabel\n    Left = 'ten'\n  end\n"},
        {"boolean that is neither", "  object X1: TLabel\n    Visible = Yes\n  end\n"},
        {"unknown border style", "  BorderStyle = bsWobbly\n"},
        {"unknown border icon", "  BorderIcons = [biHelp]\n"},
        {"unknown colour", "  Color = clPuce\n"},
        {"missing icon", "  Icon = ':/no/such.ico'\n"},
        {"zero text height", "  TextHeight = 0\n"},
        {"controls inside a control", "  object X1: TLabel\n    object X2: TLabel\n    end\n  end\n"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(readTestForm(testFormDefinition(c.extra)), EReadError) << c.name;
    }
}

TEST(FormReaderTest, AControlMustBeOfItsFieldsClass) {
    const auto definition = [](const std::string& className) {
        return "object TestForm: TTestForm\n  object Label1: " + className + "\n  end\nend\n";
    };
    // This definition has no Image1 or Button1 either, so it also shows that fields without a
    // control do not fail the reading.
    EXPECT_NO_THROW(readTestForm(definition("TLabel")));
    EXPECT_THROW(readTestForm(definition("TImage")), EReadError);
}

TEST(FormReaderTest, AMissingDefinitionIsReportedByName) {
    // std::nullopt makes the name have no definition at all. Constructing the form is outside the
    // expectation, since only buildFromDefinition looks the definition up.
    platform::ScopedFormDefinition missing("TTESTFORM", std::nullopt);
    TTestForm form;
    EXPECT_THAT([&] { form.buildFromDefinition(); },
                Raises<Exception>(messages::withPath(messages::kResourceNotFound, "TTESTFORM")));
}

}  // namespace
}  // namespace quillbeck::testing
