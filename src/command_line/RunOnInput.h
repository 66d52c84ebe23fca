#pragma once

#include "command_line/FailureTexts.h"
#include "command_line/ParsedArguments.h"
#include "command_line/RunOutcome.h"
#include "command_line/TimeLimit.h"
#include "icons/ByteSource.h"

#include <string_view>

namespace quillbeck {

// A command-line program's run from its parsed arguments: the help or version text, or the line
// on the arguments with kBadArguments; else, within the time limit from here to the run's end,
// `work(request, input)` on the input the request names (its `inputPath`), opened here. An input
// that cannot be opened ends the run before anything at the output is looked at.
template <typename Request, typename Work>
RunOutcome runOnInput(std::string_view program, const ParsedArguments<Request>& parsed, Work work) {
    if (const auto* help = std::get_if<HelpRequest>(&parsed)) {
        return RunOutcome{kRunSucceeded, help->text};
    }
    if (const auto* error = std::get_if<ArgumentError>(&parsed)) {
        return failedRun(program, kBadArguments, error->message);
    }
    const Request& request = std::get<Request>(parsed);
    const ArmedTimeLimit limit(kRunTimeLimitSeconds, program, request.inputPath, kRunFailed);
    int error = 0;
    const auto input = openInputUnderTimeLimit(request.inputPath, &error);
    if (!input) {
        return failedRun(program, kRunFailed, request.inputPath + ": " + cannotBeRead(error));
    }
    return work(request, *input);
}

}  // namespace quillbeck
