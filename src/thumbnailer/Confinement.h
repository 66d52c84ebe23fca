#pragma once

#include <fcntl.h>

namespace quillbeck {

// The only way a confined process may open a file: creating its new output, which must not exist
// yet (O_EXCL), so that no file that is there can be opened or overwritten.
inline constexpr int kNewOutputFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK;

// The descriptors a confined process goes on using, all opened before it confines itself; -1
// where there is none.
struct ConfinedFiles {
    int input = -1;   // read and its status read
    int output = -1;  // written and emptied
    // Where the output is still to be made, by openat(outputDirectory, name, kNewOutputFlags), and
    // the descriptor that call will give: the lowest free one, reserved until just before the call.
    int outputDirectory = -1;
    int newOutput = -1;  // written and emptied once made
};

// Which layers took hold. Either may be missing: a kernel without Landlock, or a surrounding
// sandbox whose own seccomp filter refuses the calls that set them up.
struct Confinement {
    bool landlock = false;
    bool seccomp = false;
};

// For the rest of this process's life: no path can be opened, made, removed or run (Landlock,
// where the kernel has it) but a new regular file made and written beneath `outputDirectory`,
// and no system call is made but the few that reading `input`, decoding, encoding, writing to
// `output` and stderr, and making and writing the new output need (a seccomp filter); the
// others fail with EPERM. Never fails: what cannot be applied is left out. The process must
// have one thread, since a seccomp filter holds only for the thread that loads it.
Confinement confineTo(const ConfinedFiles& files);

// The Landlock layer alone, for the tests: false where it could not be applied.
bool confinePaths(const ConfinedFiles& files);

}  // namespace quillbeck
