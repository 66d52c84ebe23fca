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

}  // namespace quillbeck::platform
