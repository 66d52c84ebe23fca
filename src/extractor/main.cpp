// quillbeck-extract INPUT OUTPUT: the icons of a Windows program or library file, every image of
// a group as the file stores it, as an icon file or one image as PNG; --list lists the groups.

#include "extractor/Extractor.h"
#include "platform/system/FileSizeLimit.h"
#include "platform/system/StandardDescriptors.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before anything is opened: a file must never take the place of standard output or error.
    if (!quillbeck::platform::fillMissingStandardDescriptors()) {
        return 1;
    }
    // A write past `ulimit -f` fails as one on a full disk does, and the output is left as the
    // program leaves it then, instead of ending the run half written.
    quillbeck::platform::failWritesPastFileSizeLimit();
    const std::span<char*> all(argv, static_cast<std::size_t>(argc));
    const auto operands = all.subspan(all.empty() ? 0 : 1);
    const std::vector<std::string> arguments(operands.begin(), operands.end());
    const quillbeck::ExtractorOutcome outcome = quillbeck::runExtractor(arguments, quillbeck::Confine::Self);
    if (!outcome.message.empty()) {
        // Nothing is left to tell if standard output or error cannot be written.
        (void)std::fputs((outcome.message + "\n").c_str(), outcome.exitCode == 0 ? stdout : stderr);
    }
    return outcome.exitCode;
}
