#include "thumbnailer/TimeLimit.h"

#include "platform/system/Diagnostics.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace quillbeck {

namespace {
// What the alarm's handler needs, made before it is armed: it may only use what is safe in a
// signal handler, and, once the run confined itself, only what the confinement allows.
struct TimeLimitState {
    std::string line;
    int exitCode = 1;
    std::atomic<int> outputDescriptor = -1;  // emptied when the limit is reached
    std::atomic<bool> over = false;          // the run is done: nothing to undo
};
TimeLimitState* timeLimitState = nullptr;

extern "C" void stopAtTimeLimit(int) {
    if (timeLimitState->over) {
        ::_exit(0);
    }
    if (const int output = timeLimitState->outputDescriptor; output >= 0) {
        (void)::ftruncate(output, 0);
    }
    const std::string& line = timeLimitState->line;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    ::_exit(timeLimitState->exitCode);
}
}  // namespace

void armRunTimeLimit(unsigned seconds, std::string_view program, const std::string& inputName, int exitCode) {
    static TimeLimitState state;
    state.line = platform::oneLine(std::string(program) + ": " + inputName + ": stopped after " +
                                   std::to_string(seconds) + " s") +
                 "\n";
    state.exitCode = exitCode;
    state.outputDescriptor = -1;
    state.over = false;
    timeLimitState = &state;
    // The process had no handler of its own for the alarm: there is none to keep.
    (void)std::signal(SIGALRM, stopAtTimeLimit);
    ::alarm(seconds);
}

void disarmRunTimeLimit() {
    ::alarm(0);
    if (timeLimitState != nullptr) {
        timeLimitState->over = true;
    }
}

OutputAtTimeLimit::OutputAtTimeLimit(int descriptor) {
    if (timeLimitState != nullptr) {
        timeLimitState->outputDescriptor = descriptor;
    }
}

OutputAtTimeLimit::~OutputAtTimeLimit() {
    if (timeLimitState != nullptr) {
        timeLimitState->outputDescriptor = -1;
    }
}

}  // namespace quillbeck
