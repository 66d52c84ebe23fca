#include "thumbnailer/Thumbnailer.h"

#include "platform/files/FileAccess.h"
#include "platform/system/Diagnostics.h"
#include "preview/ProgramThumbnail.h"
#include "thumbnailer/ThumbnailOutput.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace quillbeck {

namespace {
constexpr std::string_view kProgramName = "quillbeck-thumbnailer";

// The address space the work on one input may take. The largest work a real icon asks for, a
// 1024-pixel thumbnail of a 1024-pixel PNG image of noise (a 4 MiB resource), fits in 32 MiB
// with the program's own mappings; this leaves room for four times that.
constexpr std::uint64_t kWorkMemoryBytes = std::uint64_t{128} << 20;
// A PNG of the largest thumbnail, 1024 × 1024 pixels of 4 bytes, stored without compression,
// with its rows' filter bytes and the chunks around it, is a little over 4 MiB.
constexpr std::size_t kLargestImageBytes = std::size_t{8} << 20;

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

WorkLimits workLimits(unsigned seconds) {
#ifdef QB_SANITIZER_RUNTIME
    // The sanitizers' runtimes reserve terabytes of address space for their own bookkeeping.
    constexpr std::uint64_t memory = 0;
#else
    constexpr std::uint64_t memory = kWorkMemoryBytes;
#endif
    return WorkLimits{.seconds = seconds, .memoryBytes = memory, .resultBytes = kLargestImageBytes};
}

// The input's status, for telling the output apart from it.
bool statusOf(int descriptor, struct stat& status) {
    return ::fstat(descriptor, &status) == 0;
}
}  // namespace

WorkResult makeThumbnailImage(const ByteSource& source, const ThumbnailRequest& request) {
    ProgramThumbnail thumbnail = programThumbnail(source, request.size);
    if (!thumbnail.ok()) {
        return WorkResult{{}, request.inputPath + ": " + failureText(thumbnail.failure)};
    }
    return WorkResult{std::move(thumbnail.png), {}};
}

WorkResult makeThumbnailImageConfined(const ByteSource& source, const ThumbnailRequest& request,
                                      int inputDescriptor, unsigned seconds) {
    return runConfined(inputDescriptor, workLimits(seconds), request.inputPath + ": ",
                       [&] { return makeThumbnailImage(source, request); });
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
    const auto source = FileByteSource::open(request.inputPath);
    struct stat input {};
    if (!source || !statusOf(source->descriptor(), input)) {
        // Opened once more only to say why it could not be.
        const int error = platform::openForReading(request.inputPath).errorNumber;
        return failed(kThumbnailFailed,
                      request.inputPath + ": cannot be read: " + std::strerror(error != 0 ? error : EIO));
    }
    ThumbnailOutput output = openThumbnailOutput(request.outputPath, input);
    if (!output.usable()) {
        return failed(kThumbnailFailed, request.outputPath + ": " + output.refusal);
    }
    emptyThumbnailOutput(output);
    const WorkResult image = confine == Confine::InChild
                                 ? makeThumbnailImageConfined(*source, request, source->descriptor())
                                 : makeThumbnailImage(*source, request);
    if (!image.ok()) {
        return failed(kThumbnailFailed, image.failure);
    }
    if (const int error = writeThumbnailImage(output, image.bytes); error != 0) {
        return failed(kThumbnailFailed, request.outputPath + ": cannot be written: " + std::strerror(error));
    }
    return {};
}

}  // namespace quillbeck
