#include "support/TempDir.h"
#include "thumbnailer/ConfinedChild.h"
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
#include <stdexcept>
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

// What a confined process finds at hand: its own input and output, and what it could reach
// before it confined itself.
struct Scene {
    int input = -1;
    int output = -1;
    int notGiven = -1;  // open before, but not among the files it was confined to
    std::string readable;
    std::string toCreate;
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

int readDescriptorNotGiven(const Scene& scene) {
    std::array<char, 1> byte{};
    return errorUnless(::pread(scene.notGiven, byte.data(), byte.size(), 0) == 1);
}

int openReadableFile(const Scene& scene) {
    return closedAfter(::open(scene.readable.c_str(), O_RDONLY | O_CLOEXEC));
}

int createFile(const Scene& scene) {
    return closedAfter(::open(scene.toCreate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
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
        scene_.toCreate = (dir_.path() / "new.txt").native();
        ASSERT_GE(scene_.input, 0);
        ASSERT_GE(scene_.output, 0);
        ASSERT_GE(scene_.notGiven, 0);
    }
    void TearDown() override {
        for (const int descriptor : {scene_.input, scene_.output, scene_.notGiven}) {
            ::close(descriptor);
        }
    }

    ConfinedFiles files() const { return ConfinedFiles{.input = scene_.input, .output = scene_.output}; }

    TempDir dir_;
    Scene scene_;
};

TEST_F(ConfinementTest, RefusesEveryOtherFileSocketAndProcessButKeepsItsInputAndOutput) {
    struct Case {
        const char* name;
        int (*attempt)(const Scene&);
        int confined;                      // 0 or errno, with both layers: the seccomp filter refuses first
        std::optional<int> landlockAlone;  // 0 or errno, with the Landlock layer alone
    };
    const std::vector<Case> cases{
        {"reads its input", readInput, 0, 0},
        {"writes its output", writeOutput, 0, 0},
        {"reads a descriptor it was not given", readDescriptorNotGiven, EPERM, 0},
        {"opens a file it could read before", openReadableFile, EPERM, EACCES},
        {"creates a file", createFile, EPERM, EACCES},
        {"creates a socket", createSocket, EPERM, 0},
        {"starts a process", startProcess, EPERM, 0},
        {"runs a program", runProgram, EPERM, EACCES},
        {"maps executable memory", mapExecutableMemory, EPERM, 0},
        // Killed: only an attempt to get past the filter makes such a call. Without the filter,
        // whether it works depends on the kernel's build.
        {"makes an x32 system call", callThroughX32, 128 + SIGSYS, std::nullopt},
    };
    const auto confineBoth = [&] { return confineTo(files()).seccomp; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto attempt = [&] { return c.attempt(scene_); };
        EXPECT_EQ(exitCodeInChild(confineBoth, attempt), c.confined);
        if (!c.landlockAlone) {
            continue;
        }
        const int landlockAlone = exitCodeInChild(forbidEveryPath, attempt);
        if (landlockAlone != kNotApplied) {  // else the kernel has no Landlock
            EXPECT_EQ(landlockAlone, *c.landlockAlone);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(scene_.toCreate));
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
        const bool done = readInput(scene_) == 0 && writeOutput(scene_) == 0;
        // The sandbox did refuse: no layer took hold, so the file is still there to open.
        const bool unconfined = openReadableFile(scene_) == 0;
        return ThumbnailerOutcome{done && unconfined ? 0 : 1, ""};
    };
    const auto runInSandbox = [&] {
        const ConfinedEnd end = runConfined(files(), work, [](pid_t) {});
        return end.outcome ? end.outcome->exitCode : kNotApplied;
    };
    EXPECT_EQ(exitCodeInChild(refuseConfinementCalls, runInSandbox), 0);
    EXPECT_EQ(std::filesystem::file_size(dir_.path() / "output.png"), 5u);
}

TEST_F(ConfinementTest, TheConfinedChildGivesBackItsOutcomeOrSaysHowItEnded) {
    struct Case {
        const char* name;
        std::function<ThumbnailerOutcome()> work;
        std::optional<int> exitCode;  // the outcome given back, if any
        std::string says;             // its message, or how the child ended
    };
    const std::vector<Case> cases{
        {"finished",
         [] {
             return ThumbnailerOutcome{1, "one line"};
         },
         1, "one line"},
        {"aborted", []() -> ThumbnailerOutcome { std::abort(); }, std::nullopt,
         "stopped by signal 6 (Aborted)"},
        {"let an exception out", []() -> ThumbnailerOutcome { throw std::runtime_error("not caught"); },
         std::nullopt, "stopped by signal 6 (Aborted)"},
        {"exited on its own", []() -> ThumbnailerOutcome { ::_exit(3); }, std::nullopt,
         "stopped with exit code 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        static pid_t seen = -1;
        seen = -1;
        const ConfinedEnd end = runConfined(files(), c.work, [](pid_t child) { seen = child; });
        EXPECT_EQ(end.outcome.has_value(), c.exitCode.has_value());
        if (end.outcome) {
            EXPECT_EQ(end.outcome->exitCode, *c.exitCode);
            EXPECT_EQ(end.outcome->message, c.says);
        } else {
            EXPECT_EQ(end.howItEnded, c.says);
        }
        EXPECT_EQ(seen, 0) << "told the child is over";
    }
}

}  // namespace
}  // namespace quillbeck
