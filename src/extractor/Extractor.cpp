#include "extractor/Extractor.h"

#include "extractor/Extraction.h"
#include "platform/files/FileAccess.h"
#include "platform/system/Diagnostics.h"
#include "thumbnailer/Confinement.h"
#include "thumbnailer/OutputFile.h"
#include "thumbnailer/TimeLimit.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quillbeck {

namespace {
constexpr std::string_view kProgramName = "quillbeck-extract";

// A new output is made as `>` in a shell makes one.
constexpr mode_t kNewFileMode = 0666;

// The address space a confined run may take: the largest icon file it writes, held whole, on top
// of what the thumbnailer's work may take (decoding and encoding the largest image, for a PNG).
constexpr std::uint64_t kRunMemoryBytes = kMostExtractedBytes + kThumbnailMemoryBytes;

std::string lineOf(const std::string& text) {
    return platform::oneLine(std::string(kProgramName) + ": " + text);
}

ExtractorOutcome failed(int exitCode, const std::string& text) {
    return ExtractorOutcome{exitCode, lineOf(text)};
}

// From here on nothing but the input, the output and stderr can be reached. Where that could not
// be made so, why not: the input must then not be read.
std::string confineRun(int input, int output) {
    if (!limitResources({.seconds = kExtractTimeLimitSeconds, .memoryBytes = kRunMemoryBytes})) {
        return whyNotConfined(Confinement{});  // as where no layer took hold
    }
    return whyNotConfined(confineTo({.input = input, .output = output}));
}

// The output file checked, and made where there was none, before anything is decoded; an output
// that was there is not changed yet.
OutputFile outputFor(const ExtractRequest& request, int input) {
    OutputFile output = openOutputFile(request.outputPath, input, "icon");
    if (output.usable() && !output.file.isOpen()) {
        if (const int error = makeOutputFile(output, kNewFileMode); error != 0) {
            output.refusal = std::string("cannot be written: ") + std::strerror(error);
        }
    }
    return output;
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
ExtractorOutcome writtenToStandardOutput(std::span<const std::byte> bytes) {
    // Borrowed, not closed: the process goes on writing its line there.
    platform::FileHandle standardOutput(STDOUT_FILENO);
    const int error = platform::writeAll(standardOutput, bytes).errorNumber;
    (void)standardOutput.release();
    if (error != 0) {
        return failed(kExtractFailed,
                      std::string("standard output cannot be written: ") + std::strerror(error));
    }
    disarmRunTimeLimit();
    return {};
}

// The time limit waits for the writing, so that an output from before is left either as it was
// or whole.
ExtractorOutcome writtenToFile(const OutputFile& output, std::span<const std::byte> bytes) {
    const OutputWrittenWhole whole;
    if (const int error = writeWholeOutput(output, bytes); error != 0) {
        return failed(kExtractFailed, output.path + ": cannot be written: " + std::strerror(error));
    }
    disarmRunTimeLimit();
    return {};
}

ExtractorOutcome extractWithin(const FileByteSource& source, const ExtractRequest& request, Confine confine) {
    const OutputFile output =
        request.toStandardOutput() ? OutputFile{} : outputFor(request, source.descriptor());
    if (const std::string refusal = refusalOf(request, output, source.descriptor()); !refusal.empty()) {
        return failed(kExtractFailed, refusal);
    }
    const int written = request.toStandardOutput() ? STDOUT_FILENO : output.file.descriptor();
    if (confine == Confine::Self) {
        if (const std::string why = confineRun(source.descriptor(), written); !why.empty()) {
            return failed(kExtractFailed, request.inputPath + ": not read: " + why);
        }
    }
    // Made whole before any of it is written: a failure leaves an output that was there as it was.
    const Extraction extraction = extract(InputUnderTimeLimit(source), request);
    if (!extraction.ok()) {
        return failed(kExtractFailed, extraction.failure);
    }
    return request.toStandardOutput() ? writtenToStandardOutput(extraction.bytes)
                                      : writtenToFile(output, extraction.bytes);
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
    const ArmedTimeLimit limit(kExtractTimeLimitSeconds, kProgramName, request.inputPath, kExtractFailed);
    int error = 0;
    const auto source = openInputUnderTimeLimit(request.inputPath, &error);
    if (!source) {
        return failed(kExtractFailed, request.inputPath + ": cannot be read: " + std::strerror(error));
    }
    return extractWithin(*source, request, confine);
}

}  // namespace quillbeck
