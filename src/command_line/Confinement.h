#pragma once

#include <cstdint>
#include <string>

namespace quillbeck {

// Whether a run confines itself once its input and output are open: the programs do, for the
// rest of their lives; a test, which goes on after the run, does not.
enum class Confine { No, Self };

// The descriptors a confined process goes on using, both opened before it confines itself; -1
// where there is none. Its standard error stays writable too.
struct ConfinedFiles {
    int input = -1;   // read, and its status read
    int output = -1;  // written and emptied
};

// Which layers took hold. Landlock may be missing (an older kernel, or one built without it);
// seccomp is the layer a run cannot go without. Landlock on a kernel that has it must hold too:
// where it could not be made (no descriptor left for its ruleset under a low `ulimit -n`), the
// run fails closed rather than go on with one wall.
struct Confinement {
    bool landlock = false;
    bool seccomp = false;
    // Why Landlock, which the kernel has, did not take hold; 0 where it did or the kernel has none.
    int landlockError = 0;
};

// For the rest of this process's life: no system call is made but the few that reading `input`,
// decoding, encoding and writing to `output` and stderr need (a seccomp filter; the others fail
// with EPERM), and none of those takes a name, so no file, socket or process can be opened,
// made, removed or started, on any kernel. Signals cannot be blocked, so a time limit's alarm
// always arrives. Landlock, where the kernel has it, refuses every path as a second wall. The
// process must have one thread, since a seccomp filter holds only for the thread that loads it.
Confinement confineTo(const ConfinedFiles& files);

// The Landlock layer alone, for the tests: false where it could not be applied.
bool confinePaths();

// How much a run may take: processor time, and address space (0 for no limit).
struct ResourceLimits {
    unsigned seconds = 0;
    std::uint64_t memoryBytes = 0;
};

// The address space a confined run may take for its work on an image. The largest work a real
// icon asks for, a 1024-pixel thumbnail of a 1024-pixel PNG image of noise (a 4 MiB resource),
// fits in 32 MiB with the program's own mappings; this leaves room for four times that.
inline constexpr std::uint64_t kImageWorkMemoryBytes = std::uint64_t{128} << 20;

// The rest of the run within `limits` and confined to `files`: hard limits it cannot raise again
// (past the processor time the kernel kills it, past the address space its allocations fail, not
// in the sanitizer builds; a limit the caller set lower stays), then confineTo. Empty where every layer the
// kernel has took hold; else why not, for the run's line: the input must then not be read.
std::string confineRun(const ResourceLimits& limits, const ConfinedFiles& files);

}  // namespace quillbeck
