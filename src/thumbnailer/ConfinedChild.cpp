#include "thumbnailer/ConfinedChild.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillbeck {

namespace {
// The outcome on the pipe: the exit code in the machine's own order, then the message.
using EncodedExitCode = std::int32_t;

std::string encoded(const ThumbnailerOutcome& outcome) {
    std::string bytes(sizeof(EncodedExitCode), '\0');
    const auto exitCode = static_cast<EncodedExitCode>(outcome.exitCode);
    std::memcpy(bytes.data(), &exitCode, sizeof(exitCode));
    return bytes + outcome.message;
}

std::optional<ThumbnailerOutcome> decoded(const std::string& bytes) {
    if (bytes.size() < sizeof(EncodedExitCode)) {
        return std::nullopt;
    }
    EncodedExitCode exitCode = 0;
    std::memcpy(&exitCode, bytes.data(), sizeof(exitCode));
    return ThumbnailerOutcome{exitCode, bytes.substr(sizeof(exitCode))};
}

void sendAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::write(descriptor, bytes.data(), bytes.size());
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

std::string receiveAll(int descriptor) {
    std::string bytes;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return bytes;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

// noexcept: an exception the work lets out ends the child (std::terminate) instead of unwinding
// into the caller's code, which would go on running in the child.
[[noreturn]] void beTheChild(const ConfinedFiles& files, const std::function<ThumbnailerOutcome()>& work,
                             pid_t parent) noexcept {
    // The work never outlives the run: a caller that stops the thumbnailer stops it too.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
        ::_exit(EXIT_FAILURE);
    }
    confineTo(files);
    sendAll(files.report, encoded(work()));
    // _exit: nothing of the parent's (stdio buffers, static objects) is flushed or run twice.
    ::_exit(0);
}

// The child's wait status, or nothing when it cannot be had: a caller that ignores SIGCHLD has
// the system reap the child itself.
std::optional<int> waitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    return status;
}

std::string howItEnded(std::optional<int> status) {
    if (status && WIFSIGNALED(*status)) {
        const int signal = WTERMSIG(*status);
        const char* name = ::sigdescr_np(signal);
        return "stopped by signal " + std::to_string(signal) + " (" + (name != nullptr ? name : "unknown") +
               ")";
    }
    if (status && WIFEXITED(*status)) {
        return "stopped with exit code " + std::to_string(WEXITSTATUS(*status));
    }
    return "stopped without a result";
}
}  // namespace

ConfinedEnd runConfined(ConfinedFiles files, const std::function<ThumbnailerOutcome()>& work,
                        void (*running)(pid_t child)) {
    std::array<int, 2> pipe{-1, -1};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
        return {std::nullopt, std::string("cannot be read in a process of its own: ") + std::strerror(errno)};
    }
    const auto [fromChild, toParent] = pipe;
    // Signals wait from before the fork until `running` knows the child, so that a handler (the
    // time limit's) never runs while there is a child it cannot know of.
    sigset_t every{};
    sigset_t previous{};
    ::sigfillset(&every);
    ::pthread_sigmask(SIG_SETMASK, &every, &previous);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        ::close(fromChild);
        files.report = toParent;
        beTheChild(files, work, parent);
    }
    const int forkError = errno;
    if (child > 0) {
        running(child);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(toParent);
    if (child < 0) {
        ::close(fromChild);
        return {std::nullopt,
                std::string("cannot be read in a process of its own: ") + std::strerror(forkError)};
    }
    const std::string report = receiveAll(fromChild);
    ::close(fromChild);
    const std::optional<int> status = waitFor(child);
    running(0);
    const bool finished = !status || (WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    if (auto outcome = decoded(report); outcome && finished) {
        return {std::move(outcome), {}};
    }
    return {std::nullopt, howItEnded(status)};
}

}  // namespace quillbeck
