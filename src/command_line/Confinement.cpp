#include "command_line/Confinement.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#ifdef QB_SANITIZER_RUNTIME
#include <sanitizer/lsan_interface.h>
#endif

namespace quillbeck {

namespace {

// Rights that Debian 12's kernel headers (Linux 6.1, Landlock ABI 2) do not name yet.
constexpr std::uint64_t kFsTruncate = 1ULL << 14;        // ABI 3
constexpr std::uint64_t kNetBindTcp = 1ULL << 0;         // ABI 4
constexpr std::uint64_t kNetConnectTcp = 1ULL << 1;      // ABI 4
constexpr std::uint64_t kFsIoctlDev = 1ULL << 15;        // ABI 5
constexpr std::uint64_t kScopeAbstractUnix = 1ULL << 0;  // ABI 6
constexpr std::uint64_t kScopeSignal = 1ULL << 1;        // ABI 6

// The kernel's ruleset attributes as its newest layout has them. An older kernel takes the
// larger structure as long as the fields it does not know are zero.
struct RulesetAttributes {
    std::uint64_t handledAccessFs = 0;
    std::uint64_t handledAccessNet = 0;
    std::uint64_t scoped = 0;
};

// What each ABI version added; a kernel knows the rights of its version and every earlier one.
// ABI 7 added none (only logging).
struct AddedRights {
    long abi;
    RulesetAttributes rights;
};
constexpr std::array kRightsByAbi{
    AddedRights{1, {(LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1, 0, 0}},  // executing … making links
    AddedRights{2, {LANDLOCK_ACCESS_FS_REFER, 0, 0}},
    AddedRights{3, {kFsTruncate, 0, 0}},
    AddedRights{4, {0, kNetBindTcp | kNetConnectTcp, 0}},
    AddedRights{5, {kFsIoctlDev, 0, 0}},
    AddedRights{6, {0, 0, kScopeAbstractUnix | kScopeSignal}},
};

// Every right the running kernel's ABI knows, so that a ruleset without a single rule denies
// them all.
RulesetAttributes everyRightOf(long abi) {
    RulesetAttributes all;
    for (const AddedRights& added : kRightsByAbi) {
        if (added.abi <= abi) {
            all.handledAccessFs |= added.rights.handledAccessFs;
            all.handledAccessNet |= added.rights.handledAccessNet;
            all.scoped |= added.rights.scoped;
        }
    }
    return all;
}

// 0 where the kernel lacks Landlock, it is switched off, or a sandbox refuses the call.
long landlockAbi() {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? abi : 0;
}

// One call let through where all its conditions on the arguments hold.
struct AllowedCall {
    int call;
    std::vector<scmp_arg_cmp> conditions;
};

void allowOnDescriptor(std::vector<AllowedCall>& calls, int call, int descriptor) {
    if (descriptor >= 0) {
        calls.push_back({call, {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(descriptor))}});
    }
}

void allowReading(std::vector<AllowedCall>& calls, int descriptor) {
    if (descriptor < 0) {
        return;
    }
    const auto fd = static_cast<scmp_datum_t>(descriptor);
    calls.push_back({SCMP_SYS(pread64), {SCMP_A0(SCMP_CMP_EQ, fd)}});
    // glibc's fstat is fstatat(fd, "", AT_EMPTY_PATH) up to 2.38 (Debian 12). The path is a
    // pointer, which a filter cannot read: an absolute path would still reach another file's
    // status, never its bytes. From 2.39 on (Debian 13) it is the fstat call itself.
    calls.push_back(
        {SCMP_SYS(newfstatat),
         {SCMP_A0(SCMP_CMP_EQ, fd), SCMP_A3(SCMP_CMP_EQ, static_cast<scmp_datum_t>(AT_EMPTY_PATH))}});
    calls.push_back({SCMP_SYS(fstat), {SCMP_A0(SCMP_CMP_EQ, fd)}});
}

// The sanitizer builds' runtimes, on the path of a run that finds no fault: AddressSanitizer asks
// for the alternate signal stack before each call that does not return (_exit, a throw), and
// UndefinedBehaviorSanitizer tells whether an object's memory can be read by writing it into a
// pipe of its own, whose descriptors no filter can know beforehand. Those builds are for tests
// only; a report of a fault still reaches stderr, with fewer frames named.
void allowSanitizerRuntime([[maybe_unused]] std::vector<AllowedCall>& calls) {
#ifdef QB_SANITIZER_RUNTIME
    calls.push_back({SCMP_SYS(sigaltstack), {SCMP_A0(SCMP_CMP_EQ, 0)}});
    calls.push_back({SCMP_SYS(rt_sigprocmask), {}});
    for (const int call : {SCMP_SYS(pipe2), SCMP_SYS(write), SCMP_SYS(close)}) {
        calls.push_back({call, {}});
    }
#endif
}

// What the confined work does, found by tracing real runs of the release and the sanitizer
// builds (reads and status of the input, writes, brk, mmap, munmap, futex, exit_group), and what
// glibc does on paths those runs did not take: aborting, growing a large block in place (mremap),
// giving memory back (madvise), a clock read outside the vDSO. Everything else is refused.
std::vector<AllowedCall> allowedCalls(const ConfinedFiles& files) {
    std::vector<AllowedCall> calls;
    allowReading(calls, files.input);
    for (const int written : {files.output, STDERR_FILENO}) {
        allowOnDescriptor(calls, SCMP_SYS(write), written);
    }
    // An output that was there is emptied again when its image cannot be written whole; before the
    // first byte, room is set aside for the whole file, or the free space asked where it cannot be.
    for (const int call : {SCMP_SYS(ftruncate), SCMP_SYS(fallocate), SCMP_SYS(fstatfs)}) {
        allowOnDescriptor(calls, call, files.output);
    }
    // glibc's last words before it aborts (a corrupted heap) go to stderr in one writev.
    allowOnDescriptor(calls, SCMP_SYS(writev), STDERR_FILENO);

    // Memory: never executable, and never a file's pages, since the input is read with pread.
    constexpr auto kExec = static_cast<scmp_datum_t>(PROT_EXEC);
    constexpr auto kAnonymous = static_cast<scmp_datum_t>(MAP_ANONYMOUS);
    calls.push_back(
        {SCMP_SYS(mmap),
         {SCMP_A2(SCMP_CMP_MASKED_EQ, kExec, 0), SCMP_A3(SCMP_CMP_MASKED_EQ, kAnonymous, kAnonymous)}});
    calls.push_back({SCMP_SYS(mprotect), {SCMP_A2(SCMP_CMP_MASKED_EQ, kExec, 0)}});
    for (const int call : {SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise)}) {
        calls.push_back({call, {}});
    }
    // glibc's pthread_once wakes any waiters once an initialisation is done, even when there are
    // none, and takes a refused wake for a broken system: it aborts.
    calls.push_back({SCMP_SYS(futex), {SCMP_A1(SCMP_CMP_EQ, FUTEX_WAKE_PRIVATE)}});

    // abort() (std::terminate, a failed library assertion) raises SIGABRT at its own thread, so
    // that the caller sees a crash rather than a refusal; it may signal nobody else.
    calls.push_back({SCMP_SYS(tgkill),
                     {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid())),
                      SCMP_A2(SCMP_CMP_EQ, static_cast<scmp_datum_t>(SIGABRT))}});
    // No rt_sigprocmask: blocked, the time limit's alarm would never arrive. abort() goes on
    // without the mask it asks for.
    for (const int call : {SCMP_SYS(getpid), SCMP_SYS(gettid)}) {
        calls.push_back({call, {}});
    }
    for (const int call :
         {SCMP_SYS(rt_sigreturn), SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(clock_gettime)}) {
        calls.push_back({call, {}});
    }
    allowSanitizerRuntime(calls);
    return calls;
}

// LeakSanitizer's check at exit stops the process's threads with calls that no filter can allow:
// in the sanitizer builds it runs before the confinement instead (it reads /proc too), and not
// again at exit.
void checkForLeaksBeforeConfining() {
#ifdef QB_SANITIZER_RUNTIME
    __lsan_do_leak_check();
#endif
}

bool allowOnlyConfinedCalls(const ConfinedFiles& files) {
    // A refused call fails with EPERM rather than killing the process: the decoders and the
    // libraries below them meet a failed call as an error they already report, so the run ends
    // with its one line and exit code, and a denied call gains an attacker nothing either way.
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (filter == nullptr) {
        return false;
    }
    // A 32-bit system call from this 64-bit process is only ever an attempt to slip past the
    // filter: that one ends the process.
    bool built = ::seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) == 0;
    for (const AllowedCall& allowed : allowedCalls(files)) {
        built = built && ::seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, allowed.call,
                                                  static_cast<unsigned>(allowed.conditions.size()),
                                                  allowed.conditions.data()) == 0;
    }
    const bool loaded = built && ::seccomp_load(filter) == 0;
    ::seccomp_release(filter);
    return loaded;
}

// ENOSYS where the kernel has no Landlock, 0 where it took hold, else the errno value that kept
// it from holding: a descriptor limit that leaves none for the ruleset, say.
int restrictPaths() {
    const long abi = landlockAbi();
    if (abi == 0) {
        return ENOSYS;
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return errno;
    }
    const RulesetAttributes attributes = everyRightOf(abi);
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attributes, sizeof(attributes), 0);
    if (ruleset < 0) {
        return errno;
    }
    // No rule is added: every handled right is denied on every path.
    const int restricted = ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0 ? 0 : errno;
    ::close(static_cast<int>(ruleset));
    return restricted;
}

}  // namespace

bool confinePaths() {
    return restrictPaths() == 0;
}

namespace {
// A limit that a caller set lower already stays.
bool setHardLimit(int resource, rlim_t value) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0) {
        return false;
    }
    limit.rlim_max = std::min(limit.rlim_max, value);
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(resource, &limit) == 0;
}

// Hard limits for the rest of this process's life; false where one could not be set.
bool limitResources(const ResourceLimits& limits) {
#ifdef QB_SANITIZER_RUNTIME
    // The sanitizers' runtimes reserve terabytes of address space for their own bookkeeping.
    constexpr bool limitMemory = false;
#else
    const bool limitMemory = limits.memoryBytes != 0;
#endif
    return setHardLimit(RLIMIT_CPU, limits.seconds) &&
           (!limitMemory || setHardLimit(RLIMIT_AS, limits.memoryBytes));
}
}  // namespace

Confinement confineTo(const ConfinedFiles& files) {
    checkForLeaksBeforeConfining();
    // Landlock first: once the seccomp filter holds, its calls are refused too.
    Confinement applied;
    const int landlock = restrictPaths();
    applied.landlock = landlock == 0;
    applied.landlockError = landlock == ENOSYS ? 0 : landlock;
    applied.seccomp = allowOnlyConfinedCalls(files);
    return applied;
}

namespace {
// Why the work must not go on after confineTo: empty where every layer the kernel has took hold,
// else the words for the run's line.
std::string whyNotConfined(const Confinement& applied) {
    if (!applied.seccomp) {
        return "this system cannot confine the work on it";
    }
    if (applied.landlockError != 0) {
        return std::string("the work on it cannot be confined: ") + std::strerror(applied.landlockError);
    }
    return {};
}
}  // namespace

std::string confineRun(const ResourceLimits& limits, const ConfinedFiles& files) {
    if (!limitResources(limits)) {
        return whyNotConfined(Confinement{});  // as where no layer took hold
    }
    return whyNotConfined(confineTo(files));
}

}  // namespace quillbeck
