#include "thumbnailer/Thumbnailer.h"

#include "platform/files/FileAccess.h"
#include "preview/ProgramThumbnail.h"
#include "thumbnailer/ConfinedChild.h"
#include "thumbnailer/ThumbnailOutput.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace quillbeck {

namespace {
constexpr std::string_view kProgramName = "quillbeck-thumbnailer";

std::string failureText(GroupFailure failure) {
    switch (failure) {
        case GroupFailure::NotProgram:
            return "not a Windows program or library file";
        case GroupFailure::NoIconGroup:
            return "holds no icon group";
        case GroupFailure::Malformed:
            return "malformed icon group";
        case GroupFailure::OutOfResources:
            return "icon image too large";
        case GroupFailure::None:
            break;
    }
    return "no thumbnail";
}

ThumbnailerOutcome failed(int exitCode, const std::string& message) {
    return ThumbnailerOutcome{exitCode, oneLine(std::string(kProgramName) + ": " + message)};
}

// What the time limit's handler needs, made before it is armed: it may only use what is
// safe in a signal handler. The run fills in its output and its confined child as they come.
struct TimeLimitState {
    std::string outputPath;
    std::string message;
    std::atomic<int> outputDescriptor = -1;
    std::atomic<bool> outputCreated = false;
    std::atomic<pid_t> worker = 0;
};
TimeLimitState* timeLimitState = nullptr;

extern "C" void stopAtTimeLimit(int) {
    // The child is gone before the output is emptied, so that no write of its lands after.
    if (const pid_t worker = timeLimitState->worker; worker > 0) {
        ::kill(worker, SIGKILL);
        ::waitpid(worker, nullptr, 0);
    }
    leaveNoImage(timeLimitState->outputPath.c_str(), timeLimitState->outputDescriptor,
                 timeLimitState->outputCreated);
    const std::string& message = timeLimitState->message;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
    ::_exit(kThumbnailFailed);
}

// While it lives, a stop at the time limit removes or empties the run's output through what
// it knows of it; it goes before the output's handle is closed.
struct OutputAtTimeLimit {
    explicit OutputAtTimeLimit(const ThumbnailOutput& output) {
        if (timeLimitState != nullptr) {
            timeLimitState->outputDescriptor = output.file.descriptor();
            timeLimitState->outputCreated = output.created;
        }
    }
    ~OutputAtTimeLimit() {
        if (timeLimitState != nullptr) {
            timeLimitState->outputDescriptor = -1;
        }
    }
    OutputAtTimeLimit(const OutputAtTimeLimit&) = delete;
    OutputAtTimeLimit& operator=(const OutputAtTimeLimit&) = delete;
};

void watchWorkerAtTimeLimit(pid_t worker) {
    if (timeLimitState != nullptr) {
        timeLimitState->worker = worker;
    }
}

// Runs where no other file can be reached: everything here goes through what is already open.
ThumbnailerOutcome thumbnailInto(const ThumbnailOutput& output, const ByteSource& source,
                                 const ThumbnailRequest& request) {
    const ProgramThumbnail thumbnail = programThumbnail(source, request.size);
    if (!thumbnail.ok()) {
        return failed(kThumbnailFailed, request.inputPath + ": " + failureText(thumbnail.failure));
    }
    if (const int error = writeThumbnailImage(output, thumbnail.png); error != 0) {
        return failed(kThumbnailFailed, request.outputPath + ": cannot be written: " + std::strerror(error));
    }
    return {};
}
}  // namespace

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

ThumbnailerOutcome writeThumbnail(const ByteSource& source, const ThumbnailRequest& request,
                                  int sourceDescriptor) {
    const ThumbnailOutput output = openThumbnailOutput(request.outputPath);
    const OutputAtTimeLimit watched(output);
    const ConfinedEnd end = runConfined(
        {.input = sourceDescriptor, .output = output.file.descriptor()},
        [&] { return thumbnailInto(output, source, request); }, watchWorkerAtTimeLimit);
    ThumbnailerOutcome outcome =
        end.outcome ? *end.outcome : failed(kThumbnailFailed, request.inputPath + ": " + end.howItEnded);
    if (outcome.exitCode != 0) {
        leaveNoImage(request.outputPath.c_str(), output.file.descriptor(), output.created);
    }
    return outcome;
}

void armTimeLimit(unsigned seconds, const std::string& inputName, const std::string& outputPath) {
    static TimeLimitState state;
    state.outputPath = outputPath;
    state.message = oneLine(std::string(kProgramName) + ": " + inputName + ": stopped after " +
                            std::to_string(seconds) + " s") +
                    "\n";
    state.outputDescriptor = -1;
    state.outputCreated = false;
    state.worker = 0;
    timeLimitState = &state;
    // The process had no handler of its own for the alarm: there is none to keep.
    (void)std::signal(SIGALRM, stopAtTimeLimit);
    ::alarm(seconds);
}

void disarmTimeLimit() {
    ::alarm(0);
}

ThumbnailerOutcome runThumbnailer(std::span<const std::string> arguments) {
    const ParsedArguments parsed = parseThumbnailerArguments(arguments);
    if (std::holds_alternative<HelpRequest>(parsed)) {
        return ThumbnailerOutcome{0, std::string(kThumbnailerUsage)};
    }
    if (const auto* error = std::get_if<ArgumentError>(&parsed)) {
        if (!error->outputPath.empty()) {
            leaveNoImage(error->outputPath.c_str());
        }
        return failed(kBadArguments, error->message);
    }
    const auto& request = std::get<ThumbnailRequest>(parsed);
    armTimeLimit(kThumbnailTimeLimitSeconds, request.inputPath, request.outputPath);
    struct Disarm {
        ~Disarm() { disarmTimeLimit(); }
    } disarm;
    const auto source = FileByteSource::open(request.inputPath);
    if (!source) {
        // Opened once more only to say why it could not be.
        const int error = platform::openForReading(request.inputPath).errorNumber;
        leaveNoImage(request.outputPath.c_str());
        return failed(kThumbnailFailed,
                      request.inputPath + ": cannot be read: " + std::strerror(error != 0 ? error : EIO));
    }
    return writeThumbnail(*source, request, source->descriptor());
}

}  // namespace quillbeck
