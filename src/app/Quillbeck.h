#pragma once

#include "platform/forms/TApplication.h"
#include "platform/system/Exceptions.h"

#include <optional>
#include <string>
#include <utility>

namespace quillbeck {

// The program's entry, once the application object exists: three calls, two catch clauses, and
// between the window's making and the run, `prepare` on the window. Any failure on the way is
// shown in the error report; the result is 0 in every case.
template <typename MainForm, typename Prepare>
int runApplication(TApplication& Application, MainForm*& reference, Prepare&& prepare) {
    try {
        Application.initialize();
        Application.createForm(reference);
        std::forward<Prepare>(prepare)(*reference);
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

template <typename MainForm>
int runApplication(TApplication& Application, MainForm*& reference) {
    return runApplication(Application, reference, [](MainForm&) {});
}

// The program as the application object knows it: its name on standard error, and its icon,
// compiled in with the window.
inline constexpr platform::ProgramIdentity kQuillbeckIdentity{"quillbeck", ":/MAINICON.ico"};

// Runs the program's one window, Form1 of class TForm1: in the current directory, or, given a
// path on the command line, where that path leads (see openAtStart).
int runQuillbeck(TApplication& Application, const std::optional<std::string>& path = std::nullopt);

}  // namespace quillbeck
