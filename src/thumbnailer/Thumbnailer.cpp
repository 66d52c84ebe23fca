#include "thumbnailer/Thumbnailer.h"

#include "icons/ProgramThumbnail.h"
#include "platform/files/FileAccess.h"
#include "platform/system/Diagnostics.h"
#include "thumbnailer/Confinement.h"
#include "thumbnailer/OutputFile.h"
#include "thumbnailer/TimeLimit.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace quillbeck {

namespace {
constexpr std::string_view kProgramName = "quillbeck-thumbnailer";

// The address space a confined run may take. The largest work a real icon asks for, a
// 1024-pixel thumbnail of a 1024-pixel PNG image of noise (a 4 MiB resource), fits in 32 MiB
// with the program's own mappings; this leaves room for four times that.
constexpr std::uint64_t kRunMemoryBytes = std::uint64_t{128} << 20;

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

ResourceLimits runLimits() {
#ifdef QB_SANITIZER_RUNTIME
    // The sanitizers' runtimes reserve terabytes of address space for their own bookkeeping.
    constexpr std::uint64_t memory = 0;
#else
    constexpr std::uint64_t memory = kRunMemoryBytes;
#endif
    return ResourceLimits{.seconds = kThumbnailTimeLimitSeconds, .memoryBytes = memory};
}

// From here on nothing but the input and the output can be reached. False where the seccomp
// layer could not be applied: the input must then not be read.
bool confineToOutput(const OutputFile& output, int sourceDescriptor) {
    if (!limitResources(runLimits())) {
        return false;
    }
    return confineTo({.input = sourceDescriptor, .output = output.file.descriptor()}).seccomp;
}

// The PNG of the thumbnail, or the line that says why there is none.
struct Image {
    std::vector<std::byte> png;
    std::string failure;
};

Image thumbnailImage(const ByteSource& source, const ThumbnailRequest& request) {
    try {
        ProgramThumbnail thumbnail = programThumbnail(source, request.size);
        if (!thumbnail.ok()) {
            return Image{{}, request.inputPath + ": " + failureText(thumbnail.failure)};
        }
        return Image{std::move(thumbnail.png), {}};
    } catch (const std::bad_alloc&) {
        return Image{{}, request.inputPath + ": needs more memory than an icon may take"};
    }
}

// The input's status, for telling the output apart from it; null where there is no input file.
const struct stat* statusOf(int descriptor, struct stat& status) {
    return descriptor >= 0 && ::fstat(descriptor, &status) == 0 ? &status : nullptr;
}
}  // namespace

ThumbnailerOutcome writeThumbnail(const ByteSource& source, const ThumbnailRequest& request,
                                  int sourceDescriptor, Confine confine) {
    struct stat inputStatus {};
    OutputFile output =
        openOutputFile(request.outputPath, statusOf(sourceDescriptor, inputStatus), "thumbnail");
    if (!output.usable()) {
        return failed(kThumbnailFailed, request.outputPath + ": " + output.refusal);
    }
    if (const int error = readyThumbnailOutput(output); error != 0) {
        return failed(kThumbnailFailed, request.outputPath + ": cannot be written: " + std::strerror(error));
    }
    const OutputAtTimeLimit watched(output.file.descriptor());
    if (confine == Confine::Self && !confineToOutput(output, sourceDescriptor)) {
        return failed(kThumbnailFailed,
                      request.inputPath + ": not read: this system cannot confine the work on it");
    }
    const Image image = thumbnailImage(source, request);
    if (!image.failure.empty()) {
        return failed(kThumbnailFailed, image.failure);
    }
    if (const int error = writeWholeOutput(output, image.png); error != 0) {
        return failed(kThumbnailFailed, request.outputPath + ": cannot be written: " + std::strerror(error));
    }
    disarmRunTimeLimit();
    return {};
}

void armTimeLimit(unsigned seconds, const std::string& inputName) {
    armRunTimeLimit(seconds,
                    platform::oneLine(std::string(kProgramName) + ": " + inputName + ": stopped after " +
                                      std::to_string(seconds) + " s") +
                        "\n",
                    kThumbnailFailed);
}

void disarmTimeLimit() {
    disarmRunTimeLimit();
}

ThumbnailerOutcome runThumbnailer(std::span<const std::string> arguments, Confine confine) {
    const ParsedArguments parsed = parseThumbnailerArguments(arguments);
    if (const auto* help = std::get_if<HelpRequest>(&parsed)) {
        return ThumbnailerOutcome{0, help->text};
    }
    if (const auto* error = std::get_if<ArgumentError>(&parsed)) {
        return failed(kBadArguments, error->message);
    }
    const auto& request = std::get<ThumbnailRequest>(parsed);
    armTimeLimit(kThumbnailTimeLimitSeconds, request.inputPath);
    struct Disarm {
        ~Disarm() { disarmTimeLimit(); }
    } disarm;
    const auto source = FileByteSource::open(request.inputPath);
    if (!source) {
        // Opened once more only to say why it could not be.
        const int error = platform::openForReading(request.inputPath).errorNumber;
        return failed(kThumbnailFailed,
                      request.inputPath + ": cannot be read: " + std::strerror(error != 0 ? error : EIO));
    }
    return writeThumbnail(*source, request, source->descriptor(), confine);
}

}  // namespace quillbeck
