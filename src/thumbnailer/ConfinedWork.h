#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillbeck {

// What a piece of work on untrusted input made: bytes, or the one line that says why not.
struct WorkResult {
    std::vector<std::byte> bytes;
    std::string failure;
    bool ok() const { return failure.empty(); }
};

// How much a confined piece of work may take before it is stopped.
struct WorkLimits {
    unsigned seconds = 0;           // of time on the clock, and of processor time
    std::uint64_t memoryBytes = 0;  // address space; 0 for none (the sanitizer builds)
    std::size_t resultBytes = 0;    // the largest result taken back
};

// Runs `work` in a child process that can reach nothing but `input` (read) and the pipe its
// result goes back through: every other descriptor closed, the limits set, then Landlock where
// the kernel has it and a seccomp filter that lets no call take a name (Confinement.h). The
// parent stays as it was. A child that cannot confine itself does not run the work: that, a
// crash, a run past the limits and a result that is not whole are failures, `failureOf` the
// start of their line ("INPUT: ..."). Must be called from a process with one thread.
WorkResult runConfined(int input, const WorkLimits& limits, const std::string& failureOf,
                       const std::function<WorkResult()>& work);

}  // namespace quillbeck
