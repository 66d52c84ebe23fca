#pragma once

#include "command_line/Confinement.h"
#include "command_line/RunOutcome.h"
#include "icons/ByteSource.h"
#include "thumbnailer/ThumbnailerArguments.h"

#include <span>
#include <string>

namespace quillbeck {

// The thumbnail of the input read from `source` written to the request's output, or the failure
// that stopped it with no image left in the output. The output is checked and made ready here
// (command_line/OutputFile.h); where the run confines itself, the reading, decoding and writing
// that follow can reach no other file, socket or process, and `sourceDescriptor`, the file
// `source` reads if any, is the only one they may read. A run that cannot confine itself reads
// nothing.
RunOutcome writeThumbnail(const ByteSource& source, const ThumbnailRequest& request,
                          int sourceDescriptor = -1, Confine confine = Confine::No);

// The whole run for the arguments after the program's name: checks them, opens the input, then
// the output, within the time limit. Nothing at the output's path changes before the arguments
// are right and the input is open.
RunOutcome runThumbnailer(std::span<const std::string> arguments, Confine confine = Confine::No);

// From now on, a run still going after `seconds` is stopped: it leaves no image in the output,
// writes one line about the input on stderr, and exits with kRunFailed (command_line/TimeLimit.h).
void armTimeLimit(unsigned seconds, const std::string& inputName);

}  // namespace quillbeck
