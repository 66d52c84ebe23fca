#pragma once

#include "command_line/Confinement.h"
#include "command_line/RunOutcome.h"

#include <span>
#include <string>

namespace quillbeck {

// The whole run for the arguments after the program's name. The arguments are checked, the input
// opened and the output checked before anything is made; an output that was not there is then
// made, empty. Where `confine` says so, the run then confines itself (command_line/Confinement.h)
// with only the input, the output and stderr left to it. The output's bytes are made whole in
// memory, and the room for all of them taken, before any of them is written, so that a failure
// leaves an output that was there as it was; a new one stays empty, since a confined run can
// remove no file. Standard output that is the input is refused.
RunOutcome runExtractor(std::span<const std::string> arguments, Confine confine = Confine::No);

}  // namespace quillbeck
