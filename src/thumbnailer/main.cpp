// quillbeck-thumbnailer -s SIZE INPUT OUTPUT: the icon of a Windows program or library file as
// a PNG thumbnail, for file managers that follow the freedesktop.org thumbnailer convention.

#include "platform/system/FileSizeLimit.h"
#include "platform/system/StandardDescriptors.h"
#include "thumbnailer/Thumbnailer.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before anything is opened: a file must never take the place of standard error.
    if (!quillbeck::platform::fillMissingStandardDescriptors()) {
        return quillbeck::kThumbnailFailed;
    }
    // A write past `ulimit -f` fails as one on a full disk does, and the output is left as the
    // program leaves it then, instead of ending the run half written.
    quillbeck::platform::failWritesPastFileSizeLimit();
    const std::span<char*> all(argv, static_cast<std::size_t>(argc));
    const auto operands = all.subspan(all.empty() ? 0 : 1);
    const std::vector<std::string> arguments(operands.begin(), operands.end());
    const quillbeck::ThumbnailerOutcome outcome =
        quillbeck::runThumbnailer(arguments, quillbeck::Confine::Self);
    if (!outcome.message.empty()) {
        // Nothing is left to tell if standard output or error cannot be written.
        (void)std::fputs((outcome.message + "\n").c_str(), outcome.exitCode == 0 ? stdout : stderr);
    }
    return outcome.exitCode;
}
