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
    return ThumbnailerOutcome{exitCode, platform::oneLine(std::string(kProgramName) + ": " + message)};
}

// From here on nothing but the input and the output can be reached. Where that could not be made
// so, why not: the input must then not be read.
std::string confineToOutput(const OutputFile& output, int sourceDescriptor) {
    if (!limitResources({.seconds = kThumbnailTimeLimitSeconds, .memoryBytes = kThumbnailMemoryBytes})) {
        return whyNotConfined(Confinement{});  // as where no layer took hold
    }
    return whyNotConfined(confineTo({.input = sourceDescriptor, .output = output.file.descriptor()}));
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

}  // namespace

ThumbnailerOutcome writeThumbnail(const ByteSource& source, const ThumbnailRequest& request,
                                  int sourceDescriptor, Confine confine) {
    OutputFile output = openOutputFile(request.outputPath, sourceDescriptor, "thumbnail");
    if (!output.usable()) {
        return failed(kThumbnailFailed, request.outputPath + ": " + output.refusal);
    }
    if (const int error = readyThumbnailOutput(output); error != 0) {
        return failed(kThumbnailFailed, request.outputPath + ": cannot be written: " + std::strerror(error));
    }
    const OutputAtTimeLimit watched(output.file.descriptor());
    if (confine == Confine::Self) {
        if (const std::string why = confineToOutput(output, sourceDescriptor); !why.empty()) {
            return failed(kThumbnailFailed, request.inputPath + ": not read: " + why);
        }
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
    armRunTimeLimit(seconds, kProgramName, inputName, kThumbnailFailed);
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
    const ArmedTimeLimit limit(kThumbnailTimeLimitSeconds, kProgramName, request.inputPath, kThumbnailFailed);
    int error = 0;
    const auto source = openInputUnderTimeLimit(request.inputPath, &error);
    if (!source) {
        return failed(kThumbnailFailed, request.inputPath + ": cannot be read: " + std::strerror(error));
    }
    return writeThumbnail(InputUnderTimeLimit(*source), request, source->descriptor(), confine);
}

}  // namespace quillbeck
