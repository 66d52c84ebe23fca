#include "command_line/TimeLimit.h"

#include "command_line/RunOutcome.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace quillbeck {

namespace {
// What the alarm's handler needs, made before it is armed: it may only use what is safe in a
// signal handler, and, once the run confined itself, only what the confinement allows.
struct TimeLimitState {
    std::string stoppedLine;
    std::string unansweredLine;
    int exitCode = 1;
    std::atomic<int> outputDescriptor = -1;  // emptied when the limit is reached
    std::atomic<bool> awaitingInput = false;
    std::atomic<bool> writingWhole = false;  // the run ends as the writing does
    std::atomic<bool> over = false;          // the run is done: nothing to undo
};
TimeLimitState* timeLimitState = nullptr;

void writeLine(const std::string& line) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

extern "C" void stopAtTimeLimit(int) {
    if (timeLimitState->over) {
        ::_exit(0);
    }
    if (timeLimitState->writingWhole) {
        return;
    }
    if (const int output = timeLimitState->outputDescriptor; output >= 0) {
        [[maybe_unused]] const int emptied = ::ftruncate(output, 0);
    }
    writeLine(timeLimitState->awaitingInput ? timeLimitState->unansweredLine : timeLimitState->stoppedLine);
    ::_exit(timeLimitState->exitCode);
}

std::string lineOf(std::string_view program, const std::string& inputName, const std::string& what) {
    return runLine(program, inputName + ": " + what) + "\n";
}

// The handler, and the alarm let through: a parent's blocked signal mask survives execve, and so
// does an alarm it left pending, which must not stop this run at once.
void takeTheAlarm() {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_IGN;
    (void)::sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = stopAtTimeLimit;
    // A write held back by OutputWrittenWhole goes on after the handler.
    action.sa_flags = SA_RESTART;
    (void)::sigaction(SIGALRM, &action, nullptr);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    (void)::sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
}
}  // namespace

void armRunTimeLimit(unsigned seconds, std::string_view program, const std::string& inputName, int exitCode) {
    static TimeLimitState state;
    const std::string limit = std::to_string(seconds) + " s";
    state.stoppedLine = lineOf(program, inputName, "stopped after " + limit);
    state.unansweredLine = lineOf(program, inputName, "the file did not answer within " + limit);
    state.exitCode = exitCode;
    state.outputDescriptor = -1;
    state.awaitingInput = false;
    state.writingWhole = false;
    state.over = false;
    timeLimitState = &state;
    takeTheAlarm();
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

OutputWrittenWhole::OutputWrittenWhole() {
    if (timeLimitState != nullptr) {
        timeLimitState->writingWhole = true;
    }
}

OutputWrittenWhole::~OutputWrittenWhole() {
    if (timeLimitState != nullptr) {
        timeLimitState->writingWhole = false;
    }
}

AwaitingInput::AwaitingInput() {
    if (timeLimitState != nullptr) {
        timeLimitState->awaitingInput = true;
    }
}

AwaitingInput::~AwaitingInput() {
    if (timeLimitState != nullptr) {
        timeLimitState->awaitingInput = false;
    }
}

std::optional<FileByteSource> openInputUnderTimeLimit(const std::string& path, int* error) {
    const AwaitingInput awaiting;
    return FileByteSource::open(path, error);
}

}  // namespace quillbeck
