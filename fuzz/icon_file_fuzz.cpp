// Feeds arbitrary bytes to the icon object as the beginning of an icon file larger than those
// read whole, so that it is read by ranges: the header, the directory and the chosen image only.
// The file is the input followed by zeros up to just past the limit (a sparse file, so a run
// costs no more than the input). The program's own exceptions are expected; anything else, and
// every sanitizer report, is a finding.

#include "IconObjectCheck.h"
#include "icons/TIcon.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {
const std::string& scratchPath() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder != nullptr ? folder : "/tmp") + "/icon_file_fuzz-" +
               std::to_string(getpid()) + ".ico";
    }();
    return path;
}

bool writeLargeFile(const std::uint8_t* data, std::size_t size) {
    const int file = ::open(scratchPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) {
        return false;
    }
    const auto length = static_cast<off_t>(std::max<std::uint64_t>(size, quillbeck::kWholeIconFileLimit + 1));
    const bool written = (size == 0 || ::write(file, data, size) == static_cast<ssize_t>(size)) &&
                         ::ftruncate(file, length) == 0;
    ::close(file);
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One scratch file serves every input of the run; it goes with the run.
    (void)std::atexit([] { ::unlink(scratchPath().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!writeLargeFile(data, size)) {
        __builtin_trap();  // the scratch file could not be written: nothing would be tested
    }
    quillbeck::fuzzing::loadAndAskForTheIcon(
        [](quillbeck::TIcon& icon) { icon.loadFromFile(scratchPath()); });
    return 0;
}
