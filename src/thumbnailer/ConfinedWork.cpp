#include "thumbnailer/ConfinedWork.h"

#include "platform/files/FileAccess.h"
#include "thumbnailer/Confinement.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <span>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillbeck {

namespace {
using Clock = std::chrono::steady_clock;

// The first byte of what the child sends: what the rest is.
constexpr std::byte kResultTag{'R'};
constexpr std::byte kFailureTag{'F'};
constexpr std::size_t kReadChunk = std::size_t{64} << 10;
// A failure's line names the input, whose path may be as long as the system allows (4,096 bytes).
constexpr std::size_t kLongestFailure = std::size_t{8} << 10;

// Closes every descriptor but the kept ones, which need not be in order. Where the kernel cannot
// (close_range came with Linux 5.9), the filter still lets nothing but the kept ones be used.
void closeAllBut(std::array<int, 3> kept) {
    std::sort(kept.begin(), kept.end());
    unsigned next = 0;
    for (const int keep : kept) {
        if (keep >= 0 && static_cast<unsigned>(keep) >= next) {
            if (static_cast<unsigned>(keep) > next) {
                (void)::close_range(next, static_cast<unsigned>(keep) - 1, 0);
            }
            next = static_cast<unsigned>(keep) + 1;
        }
    }
    (void)::close_range(next, ~0U, 0);
}

// A limit that a caller set lower already stays.
bool setLimit(int resource, rlim_t value) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0) {
        return false;
    }
    limit.rlim_max = std::min(limit.rlim_max, value);
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(resource, &limit) == 0;
}

// Hard limits, which the work cannot raise again: past the processor time the kernel kills it,
// past the address space its allocations fail.
bool limitTheWork(const WorkLimits& limits) {
    return setLimit(RLIMIT_CPU, limits.seconds) &&
           (limits.memoryBytes == 0 || setLimit(RLIMIT_AS, limits.memoryBytes));
}

// Written with plain calls: the pipe is no file the program's file layer has a say in.
bool writeWhole(int pipe, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(pipe, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

void send(int pipe, std::byte tag, std::span<const std::byte> payload) {
    const std::array<std::byte, 1> head{tag};
    if (writeWhole(pipe, head)) {
        (void)writeWhole(pipe, payload);
    }
}

void sendFailure(int pipe, const std::string& line) {
    send(pipe, kFailureTag, std::as_bytes(std::span(line.data(), line.size())));
}

// The child's whole life: it never returns, and leaves the parent's buffers and exit handlers
// alone.
[[noreturn]] void beTheChild(int input, int pipe, const WorkLimits& limits, const std::string& failureOf,
                             const std::function<WorkResult()>& work) {
    closeAllBut({input, pipe, STDERR_FILENO});
    if (!limitTheWork(limits)) {
        sendFailure(pipe, failureOf + "cannot limit the work on it: " + std::strerror(errno));
        ::_exit(0);
    }
    if (!confineTo({.input = input, .result = pipe}).seccomp) {
        sendFailure(pipe, failureOf + "not read: this system cannot confine the work on it");
        ::_exit(0);
    }
    try {
        const WorkResult result = work();
        if (result.ok()) {
            send(pipe, kResultTag, result.bytes);
        } else {
            sendFailure(pipe, result.failure);
        }
    } catch (const std::bad_alloc&) {
        sendFailure(pipe, failureOf + "needs more memory than an icon may take");
    }
    ::_exit(0);
}

// Everything the child sends until it closes the pipe, the time runs out, or there is more than
// `limit` bytes. Gives whether the child closed it in time; a failed read leaves its errno value.
enum class Reading { Whole, TooLate, TooLarge, Failed };
Reading readFromChild(int pipe, Clock::time_point deadline, std::size_t limit,
                      std::vector<std::byte>& bytes) {
    std::vector<std::byte> chunk(kReadChunk);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return Reading::TooLate;
        }
        pollfd ready{pipe, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
        if (polled < 0 && errno != EINTR) {
            return Reading::Failed;
        }
        if (polled <= 0) {
            continue;
        }
        const ssize_t got = ::read(pipe, chunk.data(), chunk.size());
        if (got == 0) {
            return Reading::Whole;
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return Reading::Failed;
        }
        if (static_cast<std::size_t>(got) > limit - bytes.size()) {
            return Reading::TooLarge;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
}

struct ChildEnd {
    bool reaped = false;  // else its end is unknown, and so is whether what it sent is whole
    int status = 0;
    double processorSeconds = 0;
};

ChildEnd reap(pid_t child) {
    ChildEnd end;
    rusage usage{};
    pid_t reaped = -1;
    while ((reaped = ::wait4(child, &end.status, 0, &usage)) < 0 && errno == EINTR) {
    }
    end.reaped = reaped == child;
    end.processorSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return end;
}

WorkResult failure(std::string line) {
    return WorkResult{{}, std::move(line)};
}

std::string stoppedAfter(const std::string& failureOf, unsigned seconds) {
    return failureOf + "stopped after " + std::to_string(seconds) + " s";
}

// What the child's end and what it sent amount to.
WorkResult resultOf(const ChildEnd& end, std::vector<std::byte>& sent, const WorkLimits& limits,
                    const std::string& failureOf) {
    if (end.reaped && WIFSIGNALED(end.status)) {
        const int signal = WTERMSIG(end.status);
        if (signal == SIGKILL && end.processorSeconds >= limits.seconds) {
            return failure(stoppedAfter(failureOf, limits.seconds));
        }
        return failure(failureOf + "reading it ended in a crash: " + ::strsignal(signal));
    }
    // The child exits with 0 once it has sent all it had to send.
    const bool whole = end.reaped && WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0;
    if (!whole || sent.empty() || (sent.front() != kResultTag && sent.front() != kFailureTag)) {
        return failure(failureOf + "reading it ended without a result");
    }
    const bool isResult = sent.front() == kResultTag;
    sent.erase(sent.begin());
    if (isResult && sent.size() > limits.resultBytes) {
        return failure(failureOf + "what reading it made is larger than it may be");
    }
    if (!isResult) {
        return failure(std::string(reinterpret_cast<const char*>(sent.data()), sent.size()));
    }
    return WorkResult{std::move(sent), {}};
}
}  // namespace

WorkResult runConfined(int input, const WorkLimits& limits, const std::string& failureOf,
                       const std::function<WorkResult()>& work) {
    // A caller that ignored SIGCHLD would have the child reaped unseen, its end unknown.
    (void)std::signal(SIGCHLD, SIG_DFL);
    std::array<int, 2> pipe{-1, -1};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
        return failure(failureOf + "cannot start the work on it: " + std::strerror(errno));
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.seconds);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        beTheChild(input, pipe[1], limits, failureOf, work);
    }
    ::close(pipe[1]);
    const platform::FileHandle fromChild(pipe[0]);
    if (child < 0) {
        return failure(failureOf + "cannot start the work on it: " + std::strerror(errno));
    }
    std::vector<std::byte> sent;
    // The tag comes before the result.
    const std::size_t limit = std::max(limits.resultBytes, kLongestFailure) + 1;
    const Reading reading = readFromChild(fromChild.descriptor(), deadline, limit, sent);
    const int readError = errno;
    if (reading != Reading::Whole) {
        ::kill(child, SIGKILL);
    }
    const ChildEnd end = reap(child);
    switch (reading) {
        case Reading::Whole:
            return resultOf(end, sent, limits, failureOf);
        case Reading::TooLate:
            return failure(stoppedAfter(failureOf, limits.seconds));
        case Reading::TooLarge:
            return failure(failureOf + "what reading it made is larger than it may be");
        case Reading::Failed:
            break;
    }
    return failure(failureOf + "reading it failed: " + std::strerror(readError));
}

}  // namespace quillbeck
