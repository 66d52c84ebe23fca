#include "extractor/Extractor.h"

#include "command_line/FailureTexts.h"
#include "command_line/OutputFile.h"
#include "command_line/RunOnInput.h"
#include "command_line/TimeLimit.h"
#include "extractor/Extraction.h"
#include "platform/files/FileAccess.h"

#include <unistd.h>

namespace quillbeck {

namespace {
constexpr std::string_view kProgramName = "quillbeck-extract";

// The address space a confined run may take: the largest icon file it writes, held whole, on top
// of what the work on an image may take (decoding and encoding the largest image, for a PNG).
constexpr std::uint64_t kRunMemoryBytes = kMostExtractedBytes + kImageWorkMemoryBytes;

RunOutcome failed(const std::string& text) {
    return failedRun(kProgramName, kRunFailed, text);
}

// From here on nothing but the input, the output and stderr can be reached. Where that could not
// be made so, why not: the input must then not be read.
std::string confineToFiles(int input, int output) {
    return confineRun({.seconds = kRunTimeLimitSeconds, .memoryBytes = kRunMemoryBytes},
                      {.input = input, .output = output});
}

// Why the output cannot be what the request names; empty where it can. Standard output that is
// the input (`1<>INPUT`, `>>INPUT`) would be written over or added to: the input is left as it is.
std::string refusalOf(const ExtractRequest& request, const OutputFile& output, int input) {
    if (!request.toStandardOutput()) {
        return output.usable() ? std::string() : request.outputPath + ": " + output.refusal;
    }
    return isSameOpenFile(STDOUT_FILENO, input)
               ? "standard output is the input file itself: it is left as it is"
               : std::string();
}

// Once written whole the run is over; a time limit reached meanwhile finds it so.
RunOutcome writtenToStandardOutput(std::span<const std::byte> bytes) {
    // Borrowed, not closed: the process goes on writing its line there.
    platform::FileHandle standardOutput(STDOUT_FILENO);
    const int error = platform::writeAll(standardOutput, bytes).errorNumber;
    (void)standardOutput.release();
    if (error != 0) {
        return failed("standard output " + cannotBeWritten(error));
    }
    disarmRunTimeLimit();
    return {};
}

// The time limit waits for the writing, so that an output from before is left either as it was
// or whole.
RunOutcome writtenToFile(const OutputFile& output, std::span<const std::byte> bytes) {
    const OutputWrittenWhole whole;
    if (const int error = writeWholeOutput(output, bytes); error != 0) {
        return failed(output.path + ": " + cannotBeWritten(error));
    }
    disarmRunTimeLimit();
    return {};
}

RunOutcome extractWithin(const FileByteSource& source, const ExtractRequest& request, Confine confine) {
    const OutputFile output = request.toStandardOutput()
                                  ? OutputFile{}
                                  : openOutputFile(request.outputPath, source.descriptor(), "icon");
    if (const std::string refusal = refusalOf(request, output, source.descriptor()); !refusal.empty()) {
        return failed(refusal);
    }
    const int written = request.toStandardOutput() ? STDOUT_FILENO : output.file.descriptor();
    if (confine == Confine::Self) {
        if (const std::string why = confineToFiles(source.descriptor(), written); !why.empty()) {
            return failed(request.inputPath + ": " + notRead(why));
        }
    }
    // Made whole before any of it is written: a failure leaves an output that was there as it was.
    const Extraction extraction = extract(InputUnderTimeLimit(source), request);
    if (!extraction.ok()) {
        return failed(extraction.failure);
    }
    return request.toStandardOutput() ? writtenToStandardOutput(extraction.bytes)
                                      : writtenToFile(output, extraction.bytes);
}
}  // namespace

RunOutcome runExtractor(std::span<const std::string> arguments, Confine confine) {
    return runOnInput(kProgramName, parseExtractorArguments(arguments),
                      [&](const ExtractRequest& request, const FileByteSource& input) {
                          return extractWithin(input, request, confine);
                      });
}

}  // namespace quillbeck
