#pragma once

#include "thumbnailer/Thumbnailer.h"

#include <span>
#include <string>

namespace quillbeck {

// How a run ended: the exit code, and the line for standard output (--help, --version) or for
// standard error (a failure) where there is one.
struct ExtractorOutcome {
    int exitCode = 0;
    std::string message;
};

// No input takes this long with bounded reads: a run still going is stopped.
inline constexpr unsigned kExtractTimeLimitSeconds = 10;

// The whole run for the arguments after the program's name. The arguments are checked, the
// input opened and the output checked before anything is made; the work on the input then runs
// in a child process that, where `confine` says so, confines itself (thumbnailer/Confinement.h)
// with only the input and a pipe to this process left to it, and sends the output's bytes
// through the pipe. This process, which never parses the input, writes them to standard output
// or into a new file beside the output and renames it over the output once it is whole: a
// confined process could do neither. A failure of the work leaves the output as it was; the
// child writes its one line to standard error itself.
ExtractorOutcome runExtractor(std::span<const std::string> arguments, Confine confine = Confine::No);

}  // namespace quillbeck
