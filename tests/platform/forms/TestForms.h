/*
 * Supplies the window, the control and the definition text that the form tests share. readTestForm
 * installs a definition under the window's resource name, constructs TTestForm, whose constructor
 * registers TTestButton, and has it build itself. The events of the finished window arrive in
 * handlers that count them, note the sender and then run a function the test may have set. Tests
 * extend the standard definition through testFormDefinition's `extra`.
 */
#pragma once

#include "platform/forms/ControlRegistry.h"
#include "platform/forms/EventGuard.h"
#include "platform/forms/FormDefinition.h"
#include "platform/forms/TCheckBox.h"
#include "platform/forms/TForm.h"
#include "platform/forms/TImage.h"
#include "platform/forms/TLabel.h"

#include <QPushButton>
#include <functional>
#include <memory>
#include <string>

// A small window class and a clickable control for exercising the form layer without the
// program's own window.
namespace quillbeck::testing {

// A button with an event and a link, in the way the browsing controls have theirs.
class TTestButton : public QPushButton {
    Q_OBJECT
public:
    explicit TTestButton(QWidget* parent = nullptr) : QPushButton(parent) {
        connect(this, &QPushButton::clicked, [this] {
            // Calling an empty std::function throws, so a button without a handler is skipped.
            // runGuarded keeps a handler's exception from travelling through Qt's signal delivery.
            if (onClick) {
                platform::runGuarded(onClick);
            }
        });
    }
    void setBuddyLabel(TLabel* label) { buddy = label; }

    std::function<void()> onClick;
    // Only a link: the label belongs to its own parent.
    TLabel* buddy = nullptr;
};

// Starts from what controlClass provides and adds the two properties a definition may set on this
// button. It runs for every TTestForm constructed, so registering the same name again has to be
// harmless.
inline void registerTestButton() {
    auto button = platform::controlClass<TTestButton>("TTestButton");
    button.properties.emplace("Buddy", platform::referenceProperty(&TTestButton::setBuddyLabel));
    button.properties.emplace("OnClick", platform::eventProperty(&TTestButton::onClick));
    platform::registerControlClass(std::move(button));
}

// Q_PROPERTY and Q_INVOKABLE make the fields and handlers reachable by name through Qt's
// meta-object. A name used in a definition therefore has to match the member's name exactly.
class TTestForm : public TForm {
    Q_OBJECT
    Q_PROPERTY(quillbeck::TLabel* Label1 MEMBER Label1)
    Q_PROPERTY(quillbeck::TImage* Image1 MEMBER Image1)
    Q_PROPERTY(quillbeck::testing::TTestButton* Button1 MEMBER Button1)

public:
    // The fields stay null until a definition with a control of that name has been read.
    TLabel* Label1 = nullptr;
    TImage* Image1 = nullptr;
    TTestButton* Button1 = nullptr;

    explicit TTestForm(TApplication* owner = nullptr) : TForm(owner) { registerTestButton(); }

    Q_INVOKABLE void FormActivate(QObject* Sender) {
        // Counted before the test's function runs, so that an activation whose function throws is
        // still counted; Button1Click keeps the same order.
        ++activations;
        lastSender = Sender;
        if (whenActivated) {
            whenActivated();
        }
    }
    Q_INVOKABLE void Button1Click(QObject* Sender) {
        ++clicks;
        lastSender = Sender;
        if (whenClicked) {
            whenClicked();
        }
    }

    int activations = 0;
    int clicks = 0;
    QObject* lastSender = nullptr;
    std::function<void()> whenActivated;
    std::function<void()> whenClicked;
};

// A definition for TTestForm: the window's properties, a label, an image and a button, with
// `extra` lines added inside the window's object.
inline std::string testFormDefinition(const std::string& extra = {}) {
    // Tests compare against these numbers directly: Button1 reaches right 150 + 120 = 270 and
    // bottom 120 + 40 = 160. `extra` goes in just before the window's own end, so each of its
    // lines needs its newline.
    return "object TestForm: TTestForm\n"
           "  Left = 100\n"
           "  Top = 80\n"
           "  Width = 300\n"
           "  Height = 200\n"
           "  Caption = 'Test window'\n"
           "  BorderIcons = [biSystemMenu, biMinimize]\n"
           "  Font.Name = 'ＭＳ Ｐゴシック'\n"
           "  Font.Height = -15\n"
           "  PixelsPerInch = 96\n"
           "  TextHeight = 15\n"
           "  Scaled = False\n"
           "  OnActivate = FormActivate\n"
           "  object Label1: TLabel\n"
           "    Left = 10\n"
           "    Top = 20\n"
           "    Width = 100\n"
           "    Height = 30\n"
           "    Caption = 'A label'\n"
           "  end\n"
           "  object Image1: TImage\n"
           "    Left = 10\n"
           "    Top = 60\n"
           "    Width = 50\n"
           "    Height = 50\n"
           "  end\n"
           "  object Button1: TTestButton\n"
           "    Left = 150\n"
           "    Top = 120\n"
           "    Width = 120\n"
           "    Height = 40\n"
           "    Buddy = Label1\n"
           "    OnClick = Button1Click\n"
           "    TabOrder = 0\n"
           "  end\n" +
           extra + "end\n";
}

// Reads TTestForm from `definition`, as the application would on creating it.
inline std::unique_ptr<TTestForm> readTestForm(const std::string& definition) {
    // The definition is installed only until this function returns, which is enough because
    // buildFromDefinition does all the reading. If it throws, the unique_ptr deletes the
    // half-built window.
    platform::ScopedFormDefinition scoped("TTESTFORM", definition);
    auto form = std::make_unique<TTestForm>();
    form->buildFromDefinition();
    return form;
}

}  // namespace quillbeck::testing
