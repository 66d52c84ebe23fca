#pragma once

// What the benchmarks that select files in the window share: a folder for their inputs, and
// their own memory as the kernel counts it.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace quillbeck::benchmarking {

// A folder of this run's own under the temporary directory (`prefix` and six random
// characters): another run of the same benchmark at the same time, in a second worktree, must
// not rewrite or remove the files this one is selecting. Ends the program where none can be made.
inline std::filesystem::path makeRunFolder(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).native();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(EXIT_FAILURE);
    }
    return pattern;
}

// The peak resident set (VmHWM) starts again from the present one.
inline void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A field of /proc/self/status in KiB: VmRSS now, VmHWM the most since the mark was last reset;
// -1 where the field is not there.
inline long statusKiB(std::string_view field) {
    std::ifstream status("/proc/self/status");
    const std::string label = std::string(field) + ":";
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(label)) {
            return std::strtol(line.c_str() + label.size(), nullptr, 10);
        }
    }
    return -1;
}

}  // namespace quillbeck::benchmarking
