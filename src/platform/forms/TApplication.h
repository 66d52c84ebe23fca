#pragma once

#include "platform/forms/EventGuard.h"
#include "platform/forms/TForm.h"
#include "platform/system/Exceptions.h"

#include <QMetaObject>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeck {

namespace platform {

// Start-up show commands the application acts on; any other shows the window normally.
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMaximized = 3;
inline constexpr int kShowMinimizedNoActive = 7;

// Linux passes no show command to a program; it starts in the normal state.
int startupShowCommand();

// The application title from the program file's path: the name after the last "/", cut at
// its first period, lower-cased from its second byte on (my.tool.exe gives "my",
// QUILLBECK.EXE gives "Quillbeck").
std::string applicationTitle(std::string_view programPath);
// The running program's file, as /proc/self/exe names it; empty when it cannot be read.
std::string runningProgramPath();

// What the program tells the application object about itself; the layer names no program.
struct ProgramIdentity {
    // Begins each line the layer writes to standard error.
    std::string_view diagnosticName;
    // The compiled-in resource the application takes its icon from; none keeps Qt's default.
    std::string_view iconResource;
};

}  // namespace platform

// The application object: one per process, made on top of the QApplication before the
// program's entry runs. It owns the windows it creates; the first becomes the main window,
// whose closing ends the run. Every exception that escapes the program's code while the loop
// runs comes here: the mouse capture is released, EAbort is passed over, anything else is
// shown in the error report, and the loop goes on.
class TApplication {
public:
    explicit TApplication(const platform::ProgramIdentity& identity = {});
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The caption of every error report.
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

    int showCommand() const { return showCommand_; }
    void setShowCommand(int showCommand) { showCommand_ = showCommand; }

    // No initialisation hook exists; kept so that the start-up reads as its steps.
    void initialize() {}

    // Creates a window of class Form, owned by the application. `reference` refers to it while
    // its definition is read, and is reset to none when that fails (the failure goes on to
    // the caller). The first window created becomes the main window.
    template <typename Form>
    void createForm(Form*& reference);

    // Shows the main window as the show command asks and runs the message loop until the end
    // flag is set.
    void run();
    void terminate();
    bool terminated() const { return terminated_; }

    TForm* mainForm() const { return mainForm_; }

    // The error handling of the loop, for the exception that escaped a handler.
    void handleException(std::exception_ptr failure) noexcept;
    // The error report for one failure.
    void showException(const Exception& failure) noexcept;

private:
    void adoptForm(std::unique_ptr<TForm> form);
    void showMainForm();

    std::string title_;
    int showCommand_;
    bool terminated_ = false;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    std::string previousDiagnosticName_;
    platform::ExceptionHandler previousHandler_;
    QMetaObject::Connection sessionEnd_;
};

template <typename Form>
void TApplication::createForm(Form*& reference) {
    auto form = std::make_unique<Form>(this);
    reference = form.get();
    try {
        form->buildFromDefinition();
    } catch (...) {
        reference = nullptr;
        throw;
    }
    adoptForm(std::move(form));
}

}  // namespace quillbeck
