#include "extractor/Extractor.h"

#include "extractor/Extraction.h"
#include "extractor/ReplacedOutput.h"
#include "platform/files/FileAccess.h"
#include "platform/system/Diagnostics.h"
#include "thumbnailer/Confinement.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillbeck {

namespace {
constexpr std::string_view kProgramName = "quillbeck-extract";

// The address space the confined work may take: an image to decode and encode is at most what
// the thumbnailer's largest work needs, and an icon file is sent one image at a time.
constexpr std::uint64_t kWorkMemoryBytes = std::uint64_t{128} << 20;
constexpr std::size_t kPipeChunkBytes = std::size_t{64} * 1024;

std::string lineOf(const std::string& text) {
    return platform::oneLine(std::string(kProgramName) + ": " + text);
}

ExtractorOutcome failed(int exitCode, const std::string& text) {
    return ExtractorOutcome{exitCode, lineOf(text)};
}

ResourceLimits workLimits() {
#ifdef QB_SANITIZER_RUNTIME
    // The sanitizers' runtimes reserve terabytes of address space for their own bookkeeping.
    constexpr std::uint64_t memory = 0;
#else
    constexpr std::uint64_t memory = kWorkMemoryBytes;
#endif
    return ResourceLimits{.seconds = kExtractTimeLimitSeconds, .memoryBytes = memory};
}

void writeLine(const std::string& text) {
    const std::string line = lineOf(text) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

// The child's whole life: confined where asked, the work, its bytes into the pipe.
[[noreturn]] void work(const FileByteSource& source, const ExtractRequest& request, int pipe,
                       Confine confine) {
    if (confine == Confine::Self && (!limitResources(workLimits()) ||
                                     !confineTo({.input = source.descriptor(), .output = pipe}).seccomp)) {
        writeLine(request.inputPath + ": not read: this system cannot confine the work on it");
        ::_exit(kExtractFailed);
    }
    const platform::FileHandle output(pipe);
    const std::string failure = extract(source, request, [&output](std::span<const std::byte> piece) {
        return platform::writeAll(output, piece).errorNumber == 0;
    });
    if (!failure.empty()) {
        writeLine(failure);
        ::_exit(kExtractFailed);
    }
    ::_exit(kExtracted);
}

// What the parent took from the child.
struct Received {
    std::vector<std::byte> bytes;
    std::optional<int> exitCode;  // nothing where the child was stopped or ended by a signal
    int signal = 0;
    bool tooLarge = false;
    bool timedOut = false;
};

Received receive(pid_t child, int pipe) {
    Received received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kExtractTimeLimitSeconds);
    std::vector<std::byte> chunk(kPipeChunkBytes);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            received.timedOut = true;
            break;
        }
        pollfd ready{.fd = pipe, .events = POLLIN, .revents = 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled == 0) {
            received.timedOut = true;
            break;
        }
        const ssize_t count = ::read(pipe, chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        received.bytes.insert(received.bytes.end(), chunk.begin(), chunk.begin() + count);
        // The child is not trusted to keep to the bound either.
        if (received.bytes.size() > kMostExtractedBytes) {
            received.tooLarge = true;
            break;
        }
    }
    if (received.timedOut || received.tooLarge) {
        (void)::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        received.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        received.signal = WTERMSIG(status);
    }
    return received;
}

// The line for a child that gave no output, where it wrote none itself.
std::optional<std::string> childFailure(const Received& received, const ExtractRequest& request) {
    if (received.timedOut) {
        return request.inputPath + ": stopped after " + std::to_string(kExtractTimeLimitSeconds) + " s";
    }
    if (received.tooLarge) {
        return request.inputPath + ": icon group too large: more than " +
               std::to_string(kMostExtractedBytes >> 20) + " MiB of images";
    }
    if (received.signal == SIGXCPU || received.signal == SIGKILL) {
        return request.inputPath + ": stopped after " + std::to_string(kExtractTimeLimitSeconds) +
               " s of processor time";
    }
    if (received.signal != 0) {
        return request.inputPath + ": the work on it ended with signal " + std::to_string(received.signal);
    }
    return std::nullopt;
}

struct Work {
    Received received;
    std::optional<ExtractorOutcome> failure;
};

Work runWork(const FileByteSource& source, const ExtractRequest& request, Confine confine) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return {{}, failed(kExtractFailed, request.inputPath + ": not read: " + std::strerror(errno))};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        return {{}, failed(kExtractFailed, request.inputPath + ": not read: " + std::strerror(error))};
    }
    if (child == 0) {
        ::close(ends[0]);
        work(source, request, ends[1], confine);
    }
    ::close(ends[1]);
    Work result{receive(child, ends[0]), std::nullopt};
    ::close(ends[0]);
    if (const auto why = childFailure(result.received, request)) {
        result.failure = failed(kExtractFailed, *why);
    } else if (result.received.exitCode != kExtracted) {
        // The child has said why.
        result.failure = ExtractorOutcome{kExtractFailed, {}};
    }
    return result;
}

const struct stat* statusOf(int descriptor, struct stat& status) {
    return descriptor >= 0 && ::fstat(descriptor, &status) == 0 ? &status : nullptr;
}
}  // namespace

ExtractorOutcome runExtractor(std::span<const std::string> arguments, Confine confine) {
    const ExtractArguments parsed = parseExtractorArguments(arguments);
    if (const auto* help = std::get_if<ExtractHelp>(&parsed)) {
        return ExtractorOutcome{kExtracted, help->text};
    }
    if (const auto* error = std::get_if<ExtractUsageError>(&parsed)) {
        return failed(kExtractBadArguments, error->message);
    }
    const auto& request = std::get<ExtractRequest>(parsed);
    const auto source = FileByteSource::open(request.inputPath);
    if (!source) {
        // Opened once more only to say why it could not be.
        const int error = platform::openForReading(request.inputPath).errorNumber;
        return failed(kExtractFailed,
                      request.inputPath + ": cannot be read: " + std::strerror(error != 0 ? error : EIO));
    }
    ReplacedOutput output;
    if (!request.toStandardOutput()) {
        struct stat inputStatus {};
        output = prepareReplacement(request.outputPath, statusOf(source->descriptor(), inputStatus));
        if (!output.usable()) {
            return failed(kExtractFailed, request.outputPath + ": " + output.refusal);
        }
    }
    Work work = runWork(*source, request, confine);
    if (work.failure) {
        abandonReplacement(output);
        return *work.failure;
    }
    if (request.toStandardOutput()) {
        const platform::FileHandle standardOutput(::dup(STDOUT_FILENO));
        if (const int error = platform::writeAll(standardOutput, work.received.bytes).errorNumber;
            error != 0) {
            return failed(kExtractFailed,
                          std::string("standard output cannot be written: ") + std::strerror(error));
        }
        return {};
    }
    if (const int error = completeReplacement(output, work.received.bytes); error != 0) {
        return failed(kExtractFailed, request.outputPath + ": cannot be written: " + std::strerror(error));
    }
    return {};
}

}  // namespace quillbeck
