#pragma once

// Kernels and sandboxes that refuse what the thumbnailer confines itself with, made on any
// machine by a seccomp filter of the test's own, loaded before the thumbnailer runs.

#include <cerrno>
#include <initializer_list>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillbeck::testing {

enum class Refused {
    Landlock,            // a kernel built without it, or older than 5.13
    LandlockAndSeccomp,  // a sandbox whose own filter refuses the calls that set up filters
};

// For the rest of the calling process's life, and of the programs it runs. False where the
// filter could not be loaded.
inline bool refuseConfinementCalls(Refused refused) {
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    for (const int call :
         {SCMP_SYS(landlock_create_ruleset), SCMP_SYS(landlock_add_rule), SCMP_SYS(landlock_restrict_self)}) {
        ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), call, 0);
    }
    if (refused == Refused::LandlockAndSeccomp) {
        ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(seccomp), 0);
        ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(prctl), 1,
                           SCMP_A0(SCMP_CMP_EQ, PR_SET_SECCOMP));
    }
    const bool loaded = ::seccomp_load(filter) == 0;
    ::seccomp_release(filter);
    return loaded;
}

// Whether the running kernel has Landlock switched on.
inline bool kernelHasLandlock() {
    return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) > 0;
}

// Whether a limit on descriptors that leaves none to spare keeps Landlock, and nothing else, from
// taking hold: where the kernel has Landlock, and not in the sanitizer builds, whose runtimes need
// descriptors of their own (a pipe to test memory with, /proc to read).
inline bool aDescriptorLimitDeniesOnlyLandlock() {
#ifdef QB_SANITIZER_RUNTIME
    return false;
#else
    return kernelHasLandlock();
#endif
}

}  // namespace quillbeck::testing
