#include "support/TempDir.h"
#include "thumbnailer/Confinement.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <seccomp.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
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
#ifdef QB_SANITIZER_RUNTIME
constexpr int kWriteNotGiven = 0;
#else
constexpr int kWriteNotGiven = EPERM;
#endif

// What a confined process finds at hand: its own input and output, the folder where its new
// output is to be made, and what it could reach before it confined itself.
struct Scene {
    int input = -1;
    int output = -1;
    int notGiven = -1;  // open for reading before, but not among the files it was confined to
    int leaked = -1;    // open for writing before, as a caller may leave one open, and not given
    int outputDirectory = -1;
    int newOutput = -1;  // reserved in the confined process
    std::string readable;
    std::string toCreate;        // outside the output's folder
    std::string existingInside;  // a file in the output's folder, as a name there
};

constexpr const char* kNewOutputName = "new.png";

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
    return closedAfter(::open(scene.toCreate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
}

int createFileElsewhereWithTheOutputsCall(const Scene& scene) {
    // An absolute name: openat does not look at the folder's descriptor.
    return closedAfter(::openat(scene.outputDirectory, scene.toCreate.c_str(), kNewOutputFlags, 0644));
}

int createInOutputFolderWithOtherFlags(const Scene& scene) {
    return closedAfter(
        ::openat(scene.outputDirectory, kNewOutputName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
}

int openFileInOutputFolder(const Scene& scene) {
    return closedAfter(
        ::openat(scene.outputDirectory, scene.existingInside.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
}

int overwriteFileInOutputFolder(const Scene& scene) {
    return closedAfter(::openat(scene.outputDirectory, scene.existingInside.c_str(), kNewOutputFlags, 0644));
}

// As the run makes its output: the reservation goes, the call gives its number, and the file is
// written and emptied.
int makeAndWriteOutput(const Scene& scene) {
    ::close(scene.newOutput);
    const int made = ::openat(scene.outputDirectory, kNewOutputName, kNewOutputFlags, 0644);
    if (made < 0) {
        return errno;
    }
    if (made != scene.newOutput) {
        return EBADF;
    }
    return errorUnless(::write(made, "image", 5) == 5 && ::ftruncate(made, 0) == 0);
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
        scene_.toCreate = (dir_.path() / "new.txt").native();
        dir_.makeDirectory("out");
        dir_.writeFile("out/old.png", "an image from before");
        scene_.existingInside = "old.png";
        scene_.outputDirectory = ::open((dir_.path() / "out").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(scene_.input, 0);
        ASSERT_GE(scene_.output, 0);
        ASSERT_GE(scene_.notGiven, 0);
        ASSERT_GE(scene_.leaked, 0);
        ASSERT_GE(scene_.outputDirectory, 0);
    }
    void TearDown() override {
        for (const int descriptor :
             {scene_.input, scene_.output, scene_.notGiven, scene_.leaked, scene_.outputDirectory}) {
            ::close(descriptor);
        }
    }

    // In the confined process, before it confines itself: the output still to be made gets its
    // number, as the run reserves it.
    ConfinedFiles filesWithReservedOutput() {
        scene_.newOutput = ::fcntl(scene_.outputDirectory, F_DUPFD_CLOEXEC, 0);
        return ConfinedFiles{.input = scene_.input,
                             .output = scene_.output,
                             .outputDirectory = scene_.outputDirectory,
                             .newOutput = scene_.newOutput};
    }

    // What a case made in the output's folder goes, so that the next one finds it as it was.
    void removeMadeFiles() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "out")) {
            if (entry.path().filename() != scene_.existingInside) {
                std::filesystem::remove(entry.path());
            }
        }
    }

    TempDir dir_;
    Scene scene_;
};

TEST_F(ConfinementTest, RefusesEveryOtherFileSocketAndProcessButKeepsItsInputAndOutput) {
    struct Case {
        const char* name;
        int (*attempt)(const Scene&);
        int confined;                      // 0 or errno, with both layers: the seccomp filter refuses first
        std::optional<int> landlockAlone;  // 0 or errno, with the Landlock layer alone
        bool needsLandlock = false;        // what only the Landlock layer refuses
    };
    const std::vector<Case> cases{
        {"reads its input", readInput, 0, 0},
        {"writes its output", writeOutput, 0, 0},
        {"empties its output", emptyOutput, 0, 0},
        {"makes its new output, writes and empties it", makeAndWriteOutput, 0, 0},
        {"reads a descriptor it was not given", readDescriptorNotGiven, EPERM, 0},
        {"writes a descriptor it was not given", writeDescriptorNotGiven, kWriteNotGiven, 0},
        {"opens a file it could read before", openReadableFile, EPERM, EACCES},
        {"creates a file elsewhere", createFileElsewhere, EPERM, EACCES},
        {"creates a file elsewhere with the output's call", createFileElsewhereWithTheOutputsCall, EACCES,
         EACCES, true},
        {"creates a file in the output's folder with other flags", createInOutputFolderWithOtherFlags, EPERM,
         0},
        {"opens a file in the output's folder", openFileInOutputFolder, EPERM, 0},
        {"overwrites a file in the output's folder", overwriteFileInOutputFolder, EEXIST, EEXIST},
        {"creates a socket", createSocket, EPERM, 0},
        {"starts a process", startProcess, EPERM, 0},
        {"runs a program", runProgram, EPERM, EACCES},
        {"maps executable memory", mapExecutableMemory, EPERM, 0},
        // Killed: only an attempt to get past the filter makes such a call. Without the filter,
        // whether it works depends on the kernel's build.
        {"makes an x32 system call", callThroughX32, 128 + SIGSYS, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto attempt = [&] { return c.attempt(scene_); };
        const auto confineBoth = [&] {
            const Confinement applied = confineTo(filesWithReservedOutput());
            return applied.seccomp && (applied.landlock || !c.needsLandlock);
        };
        const int confined = exitCodeInChild(confineBoth, attempt);
        removeMadeFiles();
        if (confined != kNotApplied || !c.needsLandlock) {  // else the kernel has no Landlock
            EXPECT_EQ(confined, c.confined);
        }
        if (!c.landlockAlone) {
            continue;
        }
        const int landlockAlone =
            exitCodeInChild([&] { return confinePaths(filesWithReservedOutput()); }, attempt);
        removeMadeFiles();
        if (landlockAlone != kNotApplied) {  // else the kernel has no Landlock
            EXPECT_EQ(landlockAlone, *c.landlockAlone);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(scene_.toCreate));
    EXPECT_EQ(std::filesystem::file_size(dir_.path() / "out" / scene_.existingInside), 20u);
}

// What a surrounding sandbox (bubblewrap with a seccomp filter of its own) may do: refuse the
// calls that set up Landlock and seccomp filters.
bool refuseConfinementCalls() {
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    for (const int call :
         {SCMP_SYS(landlock_create_ruleset), SCMP_SYS(landlock_restrict_self), SCMP_SYS(seccomp)}) {
        ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), call, 0);
    }
    ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(prctl), 1,
                       SCMP_A0(SCMP_CMP_EQ, PR_SET_SECCOMP));
    const bool loaded = ::seccomp_load(filter) == 0;
    ::seccomp_release(filter);
    return loaded;
}

TEST_F(ConfinementTest, WhereASandboxRefusesToConfineTheWorkStillRuns) {
    const auto work = [&] {
        const Confinement applied = confineTo(filesWithReservedOutput());
        const bool done = readInput(scene_) == 0 && writeOutput(scene_) == 0;
        // The sandbox did refuse: no layer took hold, so the file is still there to open.
        const bool unconfined = !applied.landlock && !applied.seccomp && openReadableFile(scene_) == 0;
        return done && unconfined ? 0 : 1;
    };
    EXPECT_EQ(exitCodeInChild(refuseConfinementCalls, work), 0);
    EXPECT_EQ(std::filesystem::file_size(dir_.path() / "output.png"), 5u);
}

}  // namespace
}  // namespace quillbeck
