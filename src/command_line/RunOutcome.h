#pragma once

#include <string>
#include <string_view>

namespace quillbeck {

// How a run of a command-line program ended: the exit code, and the line for standard output
// (--help, --version) or for standard error (a failure) where there is one.
struct RunOutcome {
    int exitCode = 0;
    std::string message;
};

inline constexpr int kRunSucceeded = 0;
// Nothing made: the input or the output could not be, or the run took too long.
inline constexpr int kRunFailed = 1;
inline constexpr int kBadArguments = 2;

// "PROGRAM: TEXT" as one line (platform::oneLine): a file name's control characters cannot
// break it in two.
std::string runLine(std::string_view program, std::string_view text);

// The outcome of a run that failed with `exitCode`, for the reason `text`.
RunOutcome failedRun(std::string_view program, int exitCode, std::string_view text);

}  // namespace quillbeck
