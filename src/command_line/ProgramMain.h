#pragma once

#include "command_line/Confinement.h"
#include "command_line/RunOutcome.h"

#include <span>
#include <string>

namespace quillbeck {

// A program's whole run for the arguments after its name.
using ProgramRun = RunOutcome (*)(std::span<const std::string> arguments, Confine confine);

// What a command-line program's main does around its run: standard input, output and error made
// sure of before anything is opened, writes past `ulimit -f` made to fail rather than end the
// process, the run made confined, and its line written to standard output (where it succeeded)
// or standard error. Gives the exit code.
int runAsProgram(int argc, char** argv, ProgramRun run);

}  // namespace quillbeck
