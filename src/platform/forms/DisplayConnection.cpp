/*
 * Decides how the process ends when Qt cannot reach its display or loses it, by installing message
 * handlers that act on the wording of Qt's messages. While the display opens, fd 2 leads to an
 * in-memory file, which is copied out once opening is over or another fatal message arrives, and
 * dropped when no platform plugin could start. A Qt message handler is a plain function without an
 * object, so the state lives in function-local statics that serve one instance of each class at a
 * time.
 */
#include "platform/forms/DisplayConnection.h"

#include "platform/system/Diagnostics.h"

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <span>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace quillbeck::platform {

namespace {

// Qt's last words when no platform plugin, the display's among them, could be started.
constexpr std::string_view kPlatformFailure = "platform plugin";
// What Qt says before it ends the program when the connection to the display has gone.
constexpr std::string_view kConnectionsGone[] = {"The Wayland connection broke", "The X11 connection broke"};

QLatin1String latin1(std::string_view text) {
    return QLatin1String(text.data(), static_cast<qsizetype>(text.size()));
}

QtMessageHandler& handlerBeforeRun() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

void endRunWhenDisplayGoes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Passed on first, because the exit below would otherwise swallow the line that says what
    // happened. The pointer is still null if a message arrives between the handler's installation
    // and the storing of its predecessor.
    if (handlerBeforeRun() != nullptr) {
        handlerBeforeRun()(type, context, message);
    }
    const bool displayGone =
        std::any_of(std::begin(kConnectionsGone), std::end(kConnectionsGone),
                    [&](std::string_view gone) { return message.startsWith(latin1(gone)); });
    if (type == QtWarningMsg && displayGone) {
        (void)std::fflush(nullptr);
        // _Exit runs no destructors or atexit handlers and need not write out stdio buffers, hence
        // the flush of all output streams just before it.
        std::_Exit(0);
    }
}

struct HeldBack {
    int exitCode = 1;
    int standardError = -1;  // the process's own standard error while fd 2 is held back
    int heldBack = -1;       // what was written to fd 2 meanwhile
    QtMessageHandler previousHandler = nullptr;
};

HeldBack& state() {
    static HeldBack held;
    return held;
}

// The quotes keep a variable that is set but empty (DISPLAY="") apart from one that is unset.
std::string variableText(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::string(name) + " unset";
    }
    return std::string(name) + "=\"" + value + "\"";
}

void writeAll(int descriptor, std::span<const char> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written <= 0) {
            return;  // standard error is gone: nobody is left to tell
        }
        // A write may take only part of the bytes: if 1000 of 4096 go out, the next round offers
        // the remaining 3096.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

// Gives fd 2 back to the process's standard error; true when it had been held back.
bool restoreStandardError() {
    HeldBack& held = state();
    if (held.standardError < 0) {
        return false;
    }
    ::dup2(held.standardError, STDERR_FILENO);
    ::close(held.standardError);
    // Marks the work as done, so that after a fatal message the destructor neither restores nor
    // copies a second time.
    held.standardError = -1;
    return true;
}

// To be called after restoreStandardError: until then fd 2 is the very file read here, and the
// text would go back into it.
void writeHeldBack() {
    HeldBack& held = state();
    if (held.heldBack < 0) {
        return;
    }
    // Writing through fd 2 moved the file offset, which duplicated descriptors share, so the file
    // is rewound before it is read.
    std::array<char, 4096> buffer{};
    ::lseek(held.heldBack, 0, SEEK_SET);
    ssize_t count = 0;
    while ((count = ::read(held.heldBack, buffer.data(), buffer.size())) > 0) {
        writeAll(STDERR_FILENO, std::span(buffer).first(static_cast<std::size_t>(count)));
    }
    ::close(held.heldBack);
    held.heldBack = -1;
}

void endWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    HeldBack& held = state();
    if (type == QtFatalMsg && message.contains(latin1(kPlatformFailure))) {
        // The real standard error must be back before the line is written, or the line would
        // vanish with the in-memory file.
        restoreStandardError();
        writeDiagnostic(noDisplayLine());
        std::_Exit(held.exitCode);
    }
    // Qt aborts after any other fatal message, so the destructor will not run: the held-back text
    // is written now, ahead of the message itself.
    if (type == QtFatalMsg && restoreStandardError()) {
        writeHeldBack();
    }
    if (held.previousHandler != nullptr) {
        held.previousHandler(type, context, message);
    }
}

}  // namespace

std::string noDisplayLine() {
    std::string line =
        "no display could be opened (" + variableText("DISPLAY") + ", " + variableText("WAYLAND_DISPLAY");
    if (std::getenv("QT_QPA_PLATFORM") != nullptr) {
        line += ", " + variableText("QT_QPA_PLATFORM");
    }
    return line + ")";
}

DisplayOpening::DisplayOpening(int exitCode) {
    HeldBack& held = state();
    held.exitCode = exitCode;
    held.heldBack = ::memfd_create("standard error while the display opens", MFD_CLOEXEC);
    // Fails with -1 when fd 2 is closed, which leads to the branch that gives up holding back.
    held.standardError = held.heldBack < 0 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (held.standardError >= 0) {
        ::dup2(held.heldBack, STDERR_FILENO);
    } else if (held.heldBack >= 0) {
        // Standard error is closed: there is nothing to hold back.
        ::close(held.heldBack);
        held.heldBack = -1;
    }
    // Installed last, so that the handler finds the exit code and both descriptors already in
    // place.
    held.previousHandler = qInstallMessageHandler(endWithoutDisplay);
}

DisplayOpening::~DisplayOpening() {
    qInstallMessageHandler(state().previousHandler);
    if (restoreStandardError()) {
        writeHeldBack();
    }
}

DisplayLossEndsRun::DisplayLossEndsRun() {
    handlerBeforeRun() = qInstallMessageHandler(endRunWhenDisplayGoes);
}

DisplayLossEndsRun::~DisplayLossEndsRun() {
    qInstallMessageHandler(handlerBeforeRun());
}

}  // namespace quillbeck::platform
