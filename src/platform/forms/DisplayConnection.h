#pragma once

#include <string>

namespace quillbeck::platform {

// Qt ends a program that can reach no display with an abort and a core dump, after a paragraph
// that advises reinstalling it. Made just before the QApplication and ended just after it, this
// turns that end into one line on standard error that names the display variables (DISPLAY,
// WAYLAND_DISPLAY, and QT_QPA_PLATFORM when set) and the exit status `exitCode`. What Qt and
// the display libraries write to standard error in the meantime is held back, and written
// when the display has opened; without a display it would only repeat that line at length.
class DisplayOpening {
public:
    explicit DisplayOpening(int exitCode);
    ~DisplayOpening();
    DisplayOpening(const DisplayOpening&) = delete;
    DisplayOpening& operator=(const DisplayOpening&) = delete;
};

// The line written when no display could be opened, for the environment as it is.
std::string noDisplayLine();

// When the display goes away under the running program (the compositor or the X server ends,
// as when the session ends), Qt ends the program at once, with status 1. That is the session's
// end, not a failure of the program: while this exists, the program then ends with status 0, as
// every run of it ends, after Qt's line that says what happened.
class DisplayLossEndsRun {
public:
    DisplayLossEndsRun();
    ~DisplayLossEndsRun();
    DisplayLossEndsRun(const DisplayLossEndsRun&) = delete;
    DisplayLossEndsRun& operator=(const DisplayLossEndsRun&) = delete;
};

}  // namespace quillbeck::platform
