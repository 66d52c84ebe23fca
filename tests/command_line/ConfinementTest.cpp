#include "RefusedConfinement.h"
#include "command_line/Confinement.h"
#include "support/TempDir.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <linux/landlock.h>
#include <optional>
#include <seccomp.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillbeck {
namespace {

using namespace quillbeck::testing;

// A child's exit code when the layer under test could not be applied.
constexpr int kNotApplied = 254;
constexpr std::string_view kInputBytes = "input";
// The sanitizer builds' runtimes write to descriptors of their own that no filter can know, so
// there a write to any descriptor is let through.
// Their runtimes set signal masks of their own too.
#ifdef QB_SANITIZER_RUNTIME
constexpr int kWriteNotGiven = 0;
constexpr int kBlockNotGiven = 0;
#else
constexpr int kWriteNotGiven = EPERM;
constexpr int kBlockNotGiven = EPERM;
#endif

// What a confined process finds at hand: its input and its output, and what it could reach before
// it confined itself.
struct Scene {
    int input = -1;
    int output = -1;
    int notGiven = -1;  // open for reading before, but not among the files it was confined to
    int leaked = -1;    // open for writing before, as a caller may leave one open, and not given
    int folder = -1;    // a folder open before, as the output's folder once was
    std::string readable;
    std::string toCreate;  // a new file in a folder the user may write, as ~/.local/bin is
    std::string existing;  // a file in that folder, as a name in it
};

// 0 when the attempt worked, else the errno value that stopped it.
int errorUnless(bool worked) {
    return worked ? 0 : errno;
}

int closedAfter(int descriptor) {
    const int error = errorUnless(descriptor >= 0);
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    return error;
}

int readInput(const Scene& scene) {
    std::array<char, kInputBytes.size()> bytes{};
    return errorUnless(::pread(scene.input, bytes.data(), bytes.size(), 0) == std::ssize(bytes));
}

int writeOutput(const Scene& scene) {
    return errorUnless(::write(scene.output, "image", 5) == 5);
}

int emptyOutput(const Scene& scene) {
    return errorUnless(::ftruncate(scene.output, 0) == 0);
}

int blockTheAlarm(const Scene&) {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    return errorUnless(::sigprocmask(SIG_BLOCK, &alarm, nullptr) == 0);
}

int readDescriptorNotGiven(const Scene& scene) {
    std::array<char, 1> byte{};
    return errorUnless(::pread(scene.notGiven, byte.data(), byte.size(), 0) == 1);
}

int writeDescriptorNotGiven(const Scene& scene) {
    return errorUnless(::write(scene.leaked, "x", 1) == 1);
}

int openReadableFile(const Scene& scene) {
    return closedAfter(::open(scene.readable.c_str(), O_RDONLY | O_CLOEXEC));
}

int createFileElsewhere(const Scene& scene) {
    return closedAfter(::open(scene.toCreate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755));
}

int createFileInOpenFolder(const Scene& scene) {
    return closedAfter(::openat(scene.folder, "made.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
}

int overwriteFile(const Scene& scene) {
    return closedAfter(::openat(scene.folder, scene.existing.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
}

int createSocket(const Scene&) {
    return closedAfter(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

int startProcess(const Scene&) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    if (child > 0) {
        ::waitpid(child, nullptr, 0);
    }
    return errorUnless(child > 0);
}

int runProgram(const Scene&) {
    // Exits 0 from /bin/true where it works.
    ::execl("/bin/true", "true", nullptr);
    return errno;
}

// The x32 system call numbers reach the 64-bit kernel with a bit of their own set, past a filter
// written for the 64-bit numbers unless it checks for them.
int callThroughX32(const Scene&) {
    constexpr long kX32 = 0x40000000;
    return errorUnless(::syscall(kX32 | SYS_getppid) >= 0);
}

int raiseLimits(const Scene&) {
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    return errorUnless(::setrlimit(RLIMIT_CPU, &unlimited) == 0 && ::setrlimit(RLIMIT_AS, &unlimited) == 0);
}

int mapExecutableMemory(const Scene&) {
    void* memory = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return errno;
    }
    ::munmap(memory, 4096);
    return 0;
}

// Runs `attempt` in a child process once `confine` took hold there; its exit code: 0 or the
// errno value that stopped the attempt, kNotApplied, or the signal that ended it plus 128.
int exitCodeInChild(const std::function<bool()>& confine, const std::function<int()>& attempt) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(confine() ? attempt() : kNotApplied);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ConfinementTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene_.input = ::open(dir_.writeFile("input.exe", kInputBytes).c_str(), O_RDONLY | O_CLOEXEC);
        scene_.output = ::open(dir_.writeFile("output.png", "").c_str(), O_WRONLY | O_CLOEXEC);
        scene_.readable = dir_.writeFile("letter.txt", "private").native();
        scene_.notGiven = ::open(scene_.readable.c_str(), O_RDONLY | O_CLOEXEC);
        scene_.leaked = ::open(dir_.writeFile("leaked.txt", "").c_str(), O_WRONLY | O_CLOEXEC);
        dir_.makeDirectory("bin");
        dir_.writeFile("bin/old.txt", "a file from before");
        scene_.toCreate = (dir_.path() / "bin" / "new.txt").native();
        scene_.existing = "old.txt";
        scene_.folder = ::open((dir_.path() / "bin").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (const int descriptor :
             {scene_.input, scene_.output, scene_.notGiven, scene_.leaked, scene_.folder}) {
            ASSERT_GE(descriptor, 0);
        }
    }
    void TearDown() override {
        for (const int descriptor :
             {scene_.input, scene_.output, scene_.notGiven, scene_.leaked, scene_.folder}) {
            ::close(descriptor);
        }
    }

    ConfinedFiles files() const { return ConfinedFiles{.input = scene_.input, .output = scene_.output}; }

    // What a case made goes, so that the next one finds the folder as it was.
    void removeMadeFiles() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "bin")) {
            if (entry.path().filename() != scene_.existing) {
                std::filesystem::remove(entry.path());
            }
        }
    }

    TempDir dir_;
    Scene scene_;
};

// Each row: what a decoder taken over by a crafted file might try, and what stops it under both
// layers, under seccomp alone (a kernel without Landlock), and under Landlock alone.
TEST_F(ConfinementTest, RefusesEveryOtherFileSocketAndProcessButKeepsItsInputAndOutput) {
    struct Case {
        const char* name;
        int (*attempt)(const Scene&);
        int confined;                      // 0 or errno, with seccomp (alone or with Landlock)
        std::optional<int> landlockAlone;  // 0 or errno, with the Landlock layer alone
    };
    const std::vector<Case> cases{
        {"reads its input", readInput, 0, 0},
        {"writes its output", writeOutput, 0, 0},
        {"empties its output", emptyOutput, 0, 0},
        {"blocks the time limit's signal", blockTheAlarm, kBlockNotGiven, 0},
        {"reads a descriptor it was not given", readDescriptorNotGiven, EPERM, 0},
        {"writes a descriptor it was not given", writeDescriptorNotGiven, kWriteNotGiven, 0},
        {"opens a file it could read before", openReadableFile, EPERM, EACCES},
        {"creates a file by an absolute name", createFileElsewhere, EPERM, EACCES},
        {"creates a file in a folder open before", createFileInOpenFolder, EPERM, EACCES},
        {"overwrites a file", overwriteFile, EPERM, EACCES},
        {"creates a socket", createSocket, EPERM, 0},
        {"starts a process", startProcess, EPERM, 0},
        {"runs a program", runProgram, EPERM, EACCES},
        {"maps executable memory", mapExecutableMemory, EPERM, 0},
        {"raises its limits", raiseLimits, EPERM, 0},
        // Killed: only an attempt to get past the filter makes such a call. Without the filter,
        // whether it works depends on the kernel's build.
        {"makes an x32 system call", callThroughX32, 128 + SIGSYS, std::nullopt},
    };
    struct Layers {
        const char* name;
        bool withoutLandlock;
    };
    for (const Case& c : cases) {
        const auto attempt = [&] { return c.attempt(scene_); };
        for (const Layers layers : {Layers{"both layers", false}, Layers{"seccomp without Landlock", true}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + layers.name);
            const auto confine = [&] {
                if (layers.withoutLandlock && !refuseConfinementCalls(Refused::Landlock)) {
                    return false;
                }
                const Confinement applied = confineTo(files());
                // Where the kernel has Landlock, both took hold; where it was refused, seccomp alone.
                return applied.seccomp &&
                       (applied.landlock || layers.withoutLandlock || !kernelHasLandlock());
            };
            EXPECT_EQ(exitCodeInChild(confine, attempt), c.confined);
            removeMadeFiles();
        }
        if (c.landlockAlone && kernelHasLandlock()) {
            SCOPED_TRACE(std::string(c.name) + ", Landlock alone");
            EXPECT_EQ(exitCodeInChild(confinePaths, attempt), *c.landlockAlone);
            removeMadeFiles();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(scene_.toCreate));
    EXPECT_EQ(std::filesystem::file_size(dir_.path() / "bin" / scene_.existing), 18u);
}

// A sandbox that refuses seccomp leaves the work unconfined: the caller must not go on.
TEST_F(ConfinementTest, SaysWhereSeccompCouldNotBeApplied) {
    const auto refusedEverything = [&] { return refuseConfinementCalls(Refused::LandlockAndSeccomp); };
    const auto confinedNothing = [&] {
        const Confinement applied = confineTo(files());
        return applied.seccomp || applied.landlock ? 1 : 0;
    };
    EXPECT_EQ(exitCodeInChild(refusedEverything, confinedNothing), 0);
}

// Landlock needs a descriptor for its ruleset: where the limit on them leaves none, a kernel that
// has Landlock says why it did not take hold, for the run to fail closed.
TEST_F(ConfinementTest, SaysWhereLandlockFoundNoDescriptorForItsRuleset) {
    if (!aDescriptorLimitDeniesOnlyLandlock()) {
        GTEST_SKIP() << "no Landlock here, or a sanitizer runtime that needs descriptors of its own";
    }
    const auto confinedWithoutADescriptor = [&] {
        const int lowestFree = ::dup(STDERR_FILENO);
        ::close(lowestFree);
        const rlimit none{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
        if (::setrlimit(RLIMIT_NOFILE, &none) != 0) {
            return kNotApplied;
        }
        const Confinement applied = confineTo(files());
        return applied.seccomp && !applied.landlock ? applied.landlockError : kNotApplied;
    };
    EXPECT_EQ(exitCodeInChild([] { return true; }, confinedWithoutADescriptor), EMFILE);
}

}  // namespace
}  // namespace quillbeck
