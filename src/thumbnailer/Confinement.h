#pragma once

namespace quillbeck {

// The descriptors a confined process goes on using, all opened before it confines itself; -1
// where there is none.
struct ConfinedFiles {
    int input = -1;   // read and its status read
    int output = -1;  // written
    int report = -1;  // written: how the work went, for the process that waits for it
};

// Which layers took hold. Either may be missing: a kernel without Landlock, or a surrounding
// sandbox whose own seccomp filter refuses the calls that set them up.
struct Confinement {
    bool landlock = false;
    bool seccomp = false;
};

// For the rest of this process's life: no path can be opened, made, removed or run (Landlock,
// where the kernel has it), and no system call is made but the few that reading `input`,
// decoding, encoding and writing to `output`, `report` and stderr need (a seccomp filter); the
// others fail with EPERM. Never fails: what cannot be applied is left out. The process must
// have one thread, since a seccomp filter holds only for the thread that loads it.
Confinement confineTo(const ConfinedFiles& files);

// The Landlock layer alone, for the tests: false where it could not be applied.
bool forbidEveryPath();

}  // namespace quillbeck
