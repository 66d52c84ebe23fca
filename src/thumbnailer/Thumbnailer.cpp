#include "thumbnailer/Thumbnailer.h"

#include "platform/files/FileAccess.h"
#include "preview/ProgramThumbnail.h"
#include "thumbnailer/ThumbnailOutput.h"

#include <csignal>
#include <cstring>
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
// safe in a signal handler.
struct TimeLimitState {
    std::string outputPath;
    std::string message;
};
TimeLimitState* timeLimitState = nullptr;

extern "C" void stopAtTimeLimit(int) {
    leaveNoImage(timeLimitState->outputPath.c_str());
    const std::string& message = timeLimitState->message;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
    ::_exit(kThumbnailFailed);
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

ThumbnailerOutcome writeThumbnail(const ByteSource& source, const ThumbnailRequest& request) {
    const ProgramThumbnail thumbnail = programThumbnail(source, request.size);
    if (!thumbnail.ok()) {
        leaveNoImage(request.outputPath.c_str());
        return failed(kThumbnailFailed, request.inputPath + ": " + failureText(thumbnail.failure));
    }
    if (const int error = writeThumbnailFile(request.outputPath, thumbnail.png); error != 0) {
        return failed(kThumbnailFailed, request.outputPath + ": cannot be written: " + std::strerror(error));
    }
    return {};
}

void armTimeLimit(unsigned seconds, const std::string& inputName, const std::string& outputPath) {
    static TimeLimitState state;
    state.outputPath = outputPath;
    state.message = oneLine(std::string(kProgramName) + ": " + inputName + ": stopped after " +
                            std::to_string(seconds) + " s") +
                    "\n";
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
    return writeThumbnail(*source, request);
}

}  // namespace quillbeck
