#include "thumbnailer/Thumbnailer.h"

#include "platform/files/FileAccess.h"
#include "platform/system/Diagnostics.h"
#include "preview/ProgramThumbnail.h"
#include "thumbnailer/Confinement.h"
#include "thumbnailer/ThumbnailOutput.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>
#include <vector>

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
    return ThumbnailerOutcome{exitCode, platform::oneLine(std::string(kProgramName) + ": " + message)};
}

// What the time limit's handler needs, made before it is armed: it may only use what is
// safe in a signal handler, and, once the run confined itself, only what the confinement
// allows. The run fills in its output as it comes.
struct TimeLimitState {
    std::string outputPath;
    std::string message;
    std::atomic<int> outputDescriptor = -1;
    // Once the output is open, or known to be missing, it is never opened by its name again.
    std::atomic<bool> outputSettled = false;
};
TimeLimitState* timeLimitState = nullptr;

extern "C" void stopAtTimeLimit(int) {
    // An output still to be made has nothing to undo: it is made only once its image is ready.
    if (const int output = timeLimitState->outputDescriptor; output >= 0) {
        (void)::ftruncate(output, 0);
    } else if (!timeLimitState->outputSettled) {
        leaveNoImage(timeLimitState->outputPath.c_str());
    }
    const std::string& message = timeLimitState->message;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
    ::_exit(kThumbnailFailed);
}

// While it lives, a stop at the time limit empties the run's output through its descriptor, once
// there is one; it goes before the output's handle is closed.
class OutputAtTimeLimit {
public:
    explicit OutputAtTimeLimit(const ThumbnailOutput& output) {
        watch(output);
        if (timeLimitState != nullptr) {
            timeLimitState->outputSettled = true;
        }
    }
    ~OutputAtTimeLimit() {
        if (timeLimitState != nullptr) {
            timeLimitState->outputDescriptor = -1;
        }
    }
    OutputAtTimeLimit(const OutputAtTimeLimit&) = delete;
    OutputAtTimeLimit& operator=(const OutputAtTimeLimit&) = delete;

    void watch(const ThumbnailOutput& output) {
        if (timeLimitState != nullptr) {
            timeLimitState->outputDescriptor = output.file.descriptor();
        }
    }
};

// From here on nothing but the input and the output can be reached.
void confineToOutput(ThumbnailOutput& output, int sourceDescriptor) {
    const int newOutput = reserveOutputDescriptor(output);
    // What the kernel or a surrounding sandbox does not allow is left out; the run goes on.
    (void)confineTo({.input = sourceDescriptor,
                     .output = output.file.descriptor(),
                     .outputDirectory = output.directory.descriptor(),
                     .newOutput = newOutput});
}

// Makes the output where it is still missing, then writes it. Gives 0, or the errno value that
// stopped it.
int writeInto(ThumbnailOutput& output, OutputAtTimeLimit& watched, const std::vector<std::byte>& png) {
    const int error = makeThumbnailOutput(output);
    watched.watch(output);
    return error != 0 ? error : writeThumbnailImage(output, png);
}
}  // namespace

ThumbnailerOutcome writeThumbnail(const ByteSource& source, const ThumbnailRequest& request,
                                  int sourceDescriptor, Confine confine) {
    ThumbnailOutput output = openThumbnailOutput(request.outputPath);
    OutputAtTimeLimit watched(output);
    if (confine == Confine::Self) {
        confineToOutput(output, sourceDescriptor);
    }
    const ProgramThumbnail thumbnail = programThumbnail(source, request.size);
    if (!thumbnail.ok()) {
        return failed(kThumbnailFailed, request.inputPath + ": " + failureText(thumbnail.failure));
    }
    if (const int error = writeInto(output, watched, thumbnail.png); error != 0) {
        return failed(kThumbnailFailed, request.outputPath + ": cannot be written: " + std::strerror(error));
    }
    return {};
}

void armTimeLimit(unsigned seconds, const std::string& inputName, const std::string& outputPath) {
    static TimeLimitState state;
    state.outputPath = outputPath;
    state.message = platform::oneLine(std::string(kProgramName) + ": " + inputName + ": stopped after " +
                                      std::to_string(seconds) + " s") +
                    "\n";
    state.outputDescriptor = -1;
    state.outputSettled = false;
    timeLimitState = &state;
    // The process had no handler of its own for the alarm: there is none to keep.
    (void)std::signal(SIGALRM, stopAtTimeLimit);
    ::alarm(seconds);
}

void disarmTimeLimit() {
    ::alarm(0);
}

ThumbnailerOutcome runThumbnailer(std::span<const std::string> arguments, Confine confine) {
    const ParsedArguments parsed = parseThumbnailerArguments(arguments);
    if (const auto* help = std::get_if<HelpRequest>(&parsed)) {
        return ThumbnailerOutcome{0, help->text};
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
    return writeThumbnail(*source, request, source->descriptor(), confine);
}

}  // namespace quillbeck
