/*
 * Makes the outcome of a failed run, its exit code beside the line that runLine joins.
 */
#include "command_line/RunOutcome.h"

#include "platform/system/Diagnostics.h"

namespace quillbeck {

std::string runLine(std::string_view program, std::string_view text) {
    std::string line(program);
    line += ": ";
    line += text;
    // Callers add the final line break after this.
    return platform::oneLine(line);
}

RunOutcome failedRun(std::string_view program, int exitCode, std::string_view text) {
    return RunOutcome{exitCode, runLine(program, text)};
}

}  // namespace quillbeck
