#include "thumbnailer/Thumbnailer.h"

#include "command_line/FailureTexts.h"
#include "command_line/OutputFile.h"
#include "command_line/RunOnInput.h"
#include "command_line/TimeLimit.h"
#include "icons/ProgramThumbnail.h"

#include <unistd.h>

namespace quillbeck {

namespace {
constexpr std::string_view kProgramName = "quillbeck-thumbnailer";

std::string failureText(GroupFailure failure) {
    switch (failure) {
        case GroupFailure::NotProgram:
            return "not a Windows program or library file";
        case GroupFailure::NoIconGroup:
            return std::string(kNoIconGroup);
        case GroupFailure::Malformed:
            return std::string(kMalformedIconGroup);
        case GroupFailure::OutOfResources:
            return std::string(kIconImageTooLarge);
        case GroupFailure::None:
            break;
    }
    return "no thumbnail";
}

RunOutcome failed(const std::string& text) {
    return failedRun(kProgramName, kRunFailed, text);
}

// The output emptied, whether it was there or made by this run, so that whatever ends the run
// from now on leaves no image in it, as a file manager that made the file expects.
void emptyOutput(const OutputFile& output) {
    // A failure shows in the write that follows.
    [[maybe_unused]] const int emptied = ::ftruncate(output.file.descriptor(), 0);
}

// From here on nothing but the input and the output can be reached. Where that could not be made
// so, why not: the input must then not be read.
std::string confineToOutput(const OutputFile& output, int sourceDescriptor) {
    return confineRun({.seconds = kRunTimeLimitSeconds, .memoryBytes = kImageWorkMemoryBytes},
                      {.input = sourceDescriptor, .output = output.file.descriptor()});
}

// The PNG of the thumbnail, or the line that says why there is none.
struct Image {
    std::vector<std::byte> png;
    std::string failure;
};

Image thumbnailImage(const ByteSource& source, const ThumbnailRequest& request) {
    // Running out of memory is one of the thumbnail's failures: programThumbnail catches it.
    ProgramThumbnail thumbnail = programThumbnail(source, request.size);
    if (!thumbnail.ok()) {
        return Image{{}, request.inputPath + ": " + failureText(thumbnail.failure)};
    }
    return Image{std::move(thumbnail.png), {}};
}

}  // namespace

RunOutcome writeThumbnail(const ByteSource& source, const ThumbnailRequest& request, int sourceDescriptor,
                          Confine confine) {
    const OutputFile output = openOutputFile(request.outputPath, sourceDescriptor, "thumbnail");
    if (!output.usable()) {
        return failed(request.outputPath + ": " + output.refusal);
    }
    emptyOutput(output);
    const OutputAtTimeLimit watched(output.file.descriptor());
    if (confine == Confine::Self) {
        if (const std::string why = confineToOutput(output, sourceDescriptor); !why.empty()) {
            return failed(request.inputPath + ": " + notRead(why));
        }
    }
    const Image image = thumbnailImage(source, request);
    if (!image.failure.empty()) {
        return failed(image.failure);
    }
    if (const int error = writeWholeOutput(output, image.png); error != 0) {
        return failed(request.outputPath + ": " + cannotBeWritten(error));
    }
    disarmRunTimeLimit();
    return {};
}

void armTimeLimit(unsigned seconds, const std::string& inputName) {
    armRunTimeLimit(seconds, kProgramName, inputName, kRunFailed);
}

RunOutcome runThumbnailer(std::span<const std::string> arguments, Confine confine) {
    return runOnInput(kProgramName, parseThumbnailerArguments(arguments),
                      [&](const ThumbnailRequest& request, const FileByteSource& input) {
                          return writeThumbnail(InputUnderTimeLimit(input), request, input.descriptor(),
                                                confine);
                      });
}

}  // namespace quillbeck
