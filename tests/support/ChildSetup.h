#pragma once

#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace quillbeck::testing {

// What a forked child sets up before it starts the program under test; each gives whether it
// took.

// The soft and the hard limit of `resource` both at `value`.
inline bool limited(int resource, rlim_t value) {
    const rlimit limit{value, value};
    return ::setrlimit(resource, &limit) == 0;
}

// Standard output opened onto `file`: read-write from its start, or appending to its end.
inline bool standardOutputOnto(const std::filesystem::path& file, bool appending) {
    const int opened = ::open(file.c_str(), appending ? O_WRONLY | O_APPEND : O_RDWR);
    return opened >= 0 && ::dup2(opened, STDOUT_FILENO) == STDOUT_FILENO && ::close(opened) == 0;
}

}  // namespace quillbeck::testing
