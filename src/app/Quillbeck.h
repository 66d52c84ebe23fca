#pragma once

#include "platform/forms/TApplication.h"
#include "platform/system/Exceptions.h"

namespace quillbeck {

// The program's entry, once the application object exists: three calls, two catch clauses.
// Any failure on the way is shown in the error report; the result is 0 in every case.
template <typename MainForm>
int runApplication(TApplication& Application, MainForm*& reference) {
    try {
        Application.initialize();
        Application.createForm(reference);
        Application.run();
    } catch (const Exception& E) {
        Application.showException(E);
    } catch (...) {
        // A failure that is no Exception is shown as one without a message.
        try {
            throw Exception(std::string());
        } catch (const Exception& E) {
            Application.showException(E);
        }
    }
    return 0;
}

// The program as the application object knows it: its name on standard error, and its icon,
// compiled in with the window.
inline constexpr platform::ProgramIdentity kQuillbeckIdentity{"quillbeck", ":/MAINICON.ico"};

// Runs the program's one window, Form1 of class TForm1.
int runQuillbeck(TApplication& Application);

}  // namespace quillbeck
