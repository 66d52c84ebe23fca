#pragma once

namespace quillbeck {

// The descriptors a confined process goes on using, both opened before it confines itself; -1
// where there is none. Its standard error stays writable too, for the C library's last words.
struct ConfinedFiles {
    int input = -1;   // read, and its status read
    int result = -1;  // written: where the work hands over what it made
};

// Which layers took hold. Landlock may be missing (an older kernel, or one built without it);
// seccomp is what the run cannot go without.
struct Confinement {
    bool landlock = false;
    bool seccomp = false;
};

// For the rest of this process's life: no system call is made but the few that reading `input`,
// decoding, encoding and writing to `result` and stderr need (a seccomp filter, the others fail
// with EPERM), and none of those takes a name, so no file, socket or process can be opened,
// made, removed or started. Landlock, where the kernel has it, refuses every path as a second
// wall. The process must have one thread, since a seccomp filter holds only for the thread that
// loads it.
Confinement confineTo(const ConfinedFiles& files);

// The Landlock layer alone, for the tests: false where it could not be applied.
bool confinePaths();

}  // namespace quillbeck
