#include "command_line/ProgramMain.h"

#include "platform/system/FileSizeLimit.h"
#include "platform/system/StandardDescriptors.h"

#include <cstdio>
#include <vector>

namespace quillbeck {

int runAsProgram(int argc, char** argv, ProgramRun run) {
    // Before anything is opened: a file must never take the place of standard output or error.
    if (!platform::fillMissingStandardDescriptors()) {
        return kRunFailed;
    }
    // A write past `ulimit -f` fails as one on a full disk does, and the output is left as the
    // program leaves it then, instead of ending the run half written.
    platform::failWritesPastFileSizeLimit();
    const std::span<char*> all(argv, static_cast<std::size_t>(argc));
    const auto operands = all.subspan(all.empty() ? 0 : 1);
    const std::vector<std::string> arguments(operands.begin(), operands.end());
    const RunOutcome outcome = run(arguments, Confine::Self);
    if (!outcome.message.empty()) {
        // Nothing is left to tell if standard output or error cannot be written.
        (void)std::fputs((outcome.message + "\n").c_str(), outcome.exitCode == 0 ? stdout : stderr);
    }
    return outcome.exitCode;
}

}  // namespace quillbeck
