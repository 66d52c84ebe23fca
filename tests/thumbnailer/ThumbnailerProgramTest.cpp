// The installed program, run as a file manager or a careless hand runs it: whatever the command
// line, no file changes but the output it names, and that one only as the thumbnail protocol
// expects.

#include "command_line/RefusedConfinement.h"
#include "support/ChildSetup.h"
#include "support/FlakyShare.h"
#include "support/FolderSnapshot.h"
#include "support/FullFileSystem.h"
#include "support/SwappedOutput.h"
#include "support/TempDir.h"
#include "support/ThumbnailTestSupport.h"

#include <array>
#include <cctype>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillbeck {
namespace {

using namespace quillbeck::testing;
namespace fs = std::filesystem;

// How the program is started.
enum class Start {
    Plainly,
    WithoutStandardDescriptors,      // 0, 1 and 2 closed, as a careless parent may leave them
    WithoutLandlock,                 // a kernel that has none
    WithoutConfinement,              // a sandbox that refuses seccomp and Landlock
    StandardOutputOnTheInput,        // 1<>a.exe
    StandardOutputAddingToTheInput,  // >>a.exe
    UnderAFileSizeLimit,             // ulimit -f kFileSizeLimit
    WithNoDescriptorToSpare,         // ulimit -n leaving none past the input's and a new output's
    WithTheAlarmBlocked,             // SIGALRM blocked, as a parent's mask is inherited
};

// More than an output from before holds (kOldImage), less than any PNG file takes.
constexpr rlim_t kFileSizeLimit = 40;

struct Ran {
    int exitCode = -1;
    std::string stderrText;
};

// In the child, before the program starts: what it inherits besides its arguments; `folder` holds
// the input, a.exe.
bool inherit(Start start, const fs::path& folder, int stderrPipe) {
    if (start == Start::WithoutStandardDescriptors) {
        return ::close(STDIN_FILENO) == 0 && ::close(STDOUT_FILENO) == 0 && ::close(STDERR_FILENO) == 0;
    }
    if (::dup2(stderrPipe, STDERR_FILENO) != STDERR_FILENO) {
        return false;
    }
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    switch (start) {
        case Start::Plainly:
        case Start::WithoutStandardDescriptors:
            return true;
        case Start::WithoutLandlock:
            return refuseConfinementCalls(Refused::Landlock);
        case Start::WithoutConfinement:
            return refuseConfinementCalls(Refused::LandlockAndSeccomp);
        case Start::StandardOutputOnTheInput:
        case Start::StandardOutputAddingToTheInput:
            return standardOutputOnto(folder / "a.exe", start == Start::StandardOutputAddingToTheInput);
        case Start::UnderAFileSizeLimit:
            return limited(RLIMIT_FSIZE, kFileSizeLimit);
        case Start::WithNoDescriptorToSpare:
            // 0, 1 and 2, the input and the new output: 5 descriptors.
            return ::close_range(3, ~0U, 0) == 0 && limited(RLIMIT_NOFILE, 5);
        case Start::WithTheAlarmBlocked:
            return ::sigprocmask(SIG_BLOCK, &alarm, nullptr) == 0;
    }
    return false;
}

Ran runProgram(const std::vector<std::string>& arguments, Start start, const fs::path& folder) {
    std::array<int, 2> pipe{-1, -1};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
        return {};
    }
    // Made before the fork: a test may run a thread of its own meanwhile.
    std::vector<char*> argv{const_cast<char*>(QB_THUMBNAILER_PROGRAM)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (!inherit(start, folder, pipe[1])) {
            ::_exit(125);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    Ran ran;
    ran.stderrText = readAll(pipe[0]);
    ::close(pipe[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        ran.exitCode = WEXITSTATUS(status);
    }
    return ran;
}

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr const char* kOldImage = "an image from before";

// What a case expects of the output, the one file that may change.
enum class Output { Unchanged, Emptied, Thumbnail };

struct Case {
    const char* name;
    // Names in the test's folder are the words that begin with a letter; "DIR" stands for its path.
    std::vector<std::string> arguments;
    Start start;
    int exitCode;
    const char* says;    // a part of the line on stderr; empty for none
    const char* output;  // the name of the output in the folder, when there is one
    Output expected;
};

class ThumbnailerProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = asString(programWithIcons({solidGroupImage(32, 32, 0xFF2040C0)}));
        dir_.writeFile("a.exe", program_);
        dir_.writeFile("notes.exe", "not a program");
        fs::create_symlink("a.exe", dir_.path() / "link.png");
        fs::create_hard_link(dir_.path() / "a.exe", dir_.path() / "hard.png");
        dir_.makeDirectory("sub");
        ASSERT_EQ(::mkfifo((dir_.path() / "fifo.png").c_str(), 0644), 0);
        makeSocket("socket.png");
    }

    void makeSocket(const char* name) {
        socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dir_.path() / name).native();
        ASSERT_LT(path.size(), sizeof(address.sun_path));
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    void TearDown() override { ::close(socket_); }

    // The folder before each case: the files above, and an output from before.
    void resetOutputs() const {
        for (const char* made : {"new.png", "old.png"}) {
            fs::remove(dir_.path() / made);
        }
        dir_.writeFile("old.png", kOldImage);
    }

    std::vector<std::string> withPaths(const std::vector<std::string>& arguments) const {
        std::vector<std::string> result;
        for (std::string argument : arguments) {
            if (const auto at = argument.find("DIR"); at != std::string::npos) {
                argument.replace(at, 3, dir_.bytes());
            } else if (std::isalpha(static_cast<unsigned char>(argument.front())) &&
                       !argument.starts_with("file:")) {
                argument = dir_.bytes() + "/" + argument;
            }
            result.push_back(argument);
        }
        return result;
    }

    static void expectOutput(const FolderSnapshot& before, const FolderSnapshot& after, const Case& c) {
        if (c.output == nullptr || c.expected == Output::Unchanged) {
            EXPECT_EQ(after, before);
            return;
        }
        FolderSnapshot others = after;
        FolderSnapshot othersBefore = before;
        const auto output = others.find(c.output);
        othersBefore.erase(c.output);
        switch (c.expected) {
            case Output::Emptied:
                ASSERT_NE(output, others.end());
                EXPECT_EQ(output->second, "");
                break;
            case Output::Thumbnail:
                ASSERT_NE(output, others.end());
                EXPECT_TRUE(output->second.starts_with(kPngSignature));
                break;
            case Output::Unchanged:
                break;
        }
        if (output != others.end()) {
            others.erase(output);
        }
        EXPECT_EQ(others, othersBefore);
    }

    TempDir dir_;
    std::string program_;
    int socket_ = -1;
};

TEST_F(ThumbnailerProgramTest, ChangesNoFileButTheOutputItNames) {
    const std::vector<Case> cases{
        // The output is the input, however it is named.
        {"the input named twice",
         {"-s", "128", "a.exe", "a.exe"},
         Start::Plainly,
         1,
         "is the input file",
         "a.exe",
         Output::Unchanged},
        {"a symbolic link to the input",
         {"-s", "128", "a.exe", "link.png"},
         Start::Plainly,
         1,
         "is the input file",
         "link.png",
         Output::Unchanged},
        {"a hard link to the input",
         {"-s", "128", "a.exe", "hard.png"},
         Start::Plainly,
         1,
         "is the input file",
         "hard.png",
         Output::Unchanged},
        {"an input URI that names the output",
         {"-s", "128", "file://DIR/./sub/../a%2Eexe", "a.exe"},
         Start::Plainly,
         1,
         "is the input file",
         "a.exe",
         Output::Unchanged},
        // Nothing is touched before the arguments are right and the input is open.
        {"swapped operands",
         {"-s", "128", "missing.png", "a.exe"},
         Start::Plainly,
         1,
         "cannot be read",
         "a.exe",
         Output::Unchanged},
        {"size 0",
         {"-s", "0", "a.exe", "old.png"},
         Start::Plainly,
         2,
         "bad size",
         "old.png",
         Output::Unchanged},
        {"size too large",
         {"-s", "9999", "a.exe", "old.png"},
         Start::Plainly,
         2,
         "bad size",
         "old.png",
         Output::Unchanged},
        {"no size", {"a.exe", "old.png"}, Start::Plainly, 2, "usage:", "old.png", Output::Unchanged},
        {"unknown option",
         {"-x", "-s", "64", "a.exe", "old.png"},
         Start::Plainly,
         2,
         "bad option",
         "old.png",
         Output::Unchanged},
        {"three operands",
         {"-s", "64", "a.exe", "old.png", "notes.exe"},
         Start::Plainly,
         2,
         "usage:",
         "old.png",
         Output::Unchanged},
        {"a missing input",
         {"-s", "64", "missing.exe", "old.png"},
         Start::Plainly,
         1,
         "cannot be read",
         "old.png",
         Output::Unchanged},
        {"a remote input",
         {"-s", "64", "file://server/a.exe", "old.png"},
         Start::Plainly,
         2,
         "bad input URI",
         "old.png",
         Output::Unchanged},
        {"a folder as input",
         {"-s", "64", "sub", "old.png"},
         Start::Plainly,
         1,
         "Is a directory",
         "old.png",
         Output::Unchanged},
        // Only a regular file is written.
        {"a folder as output",
         {"-s", "64", "a.exe", "sub"},
         Start::Plainly,
         1,
         "is a folder",
         nullptr,
         Output::Unchanged},
        {"a FIFO as output",
         {"-s", "64", "a.exe", "fifo.png"},
         Start::Plainly,
         1,
         "not a regular file",
         nullptr,
         Output::Unchanged},
        {"a socket as output",
         {"-s", "64", "a.exe", "socket.png"},
         Start::Plainly,
         1,
         "not a regular file",
         nullptr,
         Output::Unchanged},
        {"a device as output",
         {"-s", "64", "a.exe", "/dev/null"},
         Start::Plainly,
         1,
         "not a regular file",
         nullptr,
         Output::Unchanged},
        // Past the checks, a failure leaves no image: an output from before emptied, a new one
        // empty, made before the run confined itself.
        {"not a program, output there",
         {"-s", "64", "notes.exe", "old.png"},
         Start::Plainly,
         1,
         "not a Windows program",
         "old.png",
         Output::Emptied},
        {"not a program, no output",
         {"-s", "64", "notes.exe", "new.png"},
         Start::Plainly,
         1,
         "not a Windows program",
         "new.png",
         Output::Emptied},
        {"a thumbnail over an output from before",
         {"-s", "64", "a.exe", "old.png"},
         Start::Plainly,
         0,
         "",
         "old.png",
         Output::Thumbnail},
        {"a new thumbnail",
         {"-s", "64", "a.exe", "new.png"},
         Start::Plainly,
         0,
         "",
         "new.png",
         Output::Thumbnail},
        // The failure line never lands in the output, where stderr was closed.
        {"no standard descriptors, failing",
         {"-s", "64", "notes.exe", "old.png"},
         Start::WithoutStandardDescriptors,
         1,
         "",
         "old.png",
         Output::Emptied},
        {"no standard descriptors, a thumbnail",
         {"-s", "64", "a.exe", "new.png"},
         Start::WithoutStandardDescriptors,
         0,
         "",
         "new.png",
         Output::Thumbnail},
        // The confinement fails closed.
        {"a kernel without Landlock",
         {"-s", "64", "a.exe", "new.png"},
         Start::WithoutLandlock,
         0,
         "",
         "new.png",
         Output::Thumbnail},
        {"a sandbox that refuses all confinement",
         {"-s", "64", "a.exe", "old.png"},
         Start::WithoutConfinement,
         1,
         "cannot confine the work on it",
         "old.png",
         Output::Emptied},
        // Landlock is there, and a run that cannot have it fails closed.
        {"no descriptor to spare for Landlock",
         {"-s", "64", "a.exe", "new.png"},
         Start::WithNoDescriptorToSpare,
         1,
         "a.exe: not read: the work on it cannot be confined: Too many open files",
         "new.png",
         Output::Emptied},
        // Standard output is never written: the input it names stays as it is.
        {"standard output on the input",
         {"-s", "64", "a.exe", "new.png"},
         Start::StandardOutputOnTheInput,
         0,
         "",
         "new.png",
         Output::Thumbnail},
        {"standard output adding to the input",
         {"-s", "64", "a.exe", "new.png"},
         Start::StandardOutputAddingToTheInput,
         0,
         "",
         "new.png",
         Output::Thumbnail},
        // A file that would pass the size limit is not begun: the run is not ended half way by
        // SIGXFSZ.
        {"a file size limit, output there",
         {"-s", "64", "a.exe", "old.png"},
         Start::UnderAFileSizeLimit,
         1,
         "old.png: cannot be written: File too large",
         "old.png",
         Output::Emptied},
        {"a file size limit, no output",
         {"-s", "64", "a.exe", "new.png"},
         Start::UnderAFileSizeLimit,
         1,
         "new.png: cannot be written: File too large",
         "new.png",
         Output::Emptied},
        // The output may be a URI as the input may.
        {"an output URI",
         {"-s", "64", "a.exe", "file://DIR/new.png"},
         Start::Plainly,
         0,
         "",
         "new.png",
         Output::Thumbnail},
        {"a remote output URI",
         {"-s", "64", "a.exe", "file://server/new.png"},
         Start::Plainly,
         2,
         "bad output URI",
         nullptr,
         Output::Unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.start == Start::WithNoDescriptorToSpare && !aDescriptorLimitDeniesOnlyLandlock()) {
            continue;
        }
        resetOutputs();
        const FolderSnapshot before = snapshotOf(dir_.path());
        const Ran ran = runProgram(withPaths(c.arguments), c.start, dir_.path());
        EXPECT_EQ(ran.exitCode, c.exitCode);
        if (*c.says != '\0') {
            EXPECT_NE(ran.stderrText.find(c.says), std::string::npos) << ran.stderrText;
            EXPECT_EQ(ran.stderrText.find('\n'), ran.stderrText.size() - 1) << ran.stderrText;
        }
        expectOutput(before, snapshotOf(dir_.path()), c);
    }
    EXPECT_EQ(contentsOf(dir_.path() / "a.exe"), program_);
}

// On a full disk the thumbnail is written where it fits in the room the output took before it
// was emptied; where it does not, the output is left empty, never holding part of an image.
TEST_F(ThumbnailerProgramTest, AFullDiskLeavesNoPartOfAnImage) {
    const FullFileSystem disk(dir_.path() / "full");
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    dir_.writeFile("full/one-block.png", kOldImage);
    ASSERT_TRUE(disk.fill());
    // The outputs are named as the full file system's folder holds them.
    const std::vector<Case> cases{
        {"a new output",
         {"-s", "64", "a.exe", "full/new.png"},
         Start::Plainly,
         1,
         "full/new.png: cannot be written: No space left on device",
         "new.png",
         Output::Emptied},
        {"an output from before, of one block",
         {"-s", "64", "a.exe", "full/one-block.png"},
         Start::Plainly,
         0,
         "",
         "one-block.png",
         Output::Thumbnail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FolderSnapshot before = snapshotOf(disk.path());
        const Ran ran = runProgram(withPaths(c.arguments), c.start, dir_.path());
        EXPECT_EQ(ran.exitCode, c.exitCode);
        EXPECT_NE(ran.stderrText.find(c.says), std::string::npos) << ran.stderrText;
        EXPECT_EQ(std::ranges::count(ran.stderrText, '\n'), *c.says == '\0' ? 0 : 1) << ran.stderrText;
        expectOutput(before, snapshotOf(disk.path()), c);
    }
}

// Whatever is at OUTPUT by the time the program opens it: a FIFO swapped in after it looked is
// never opened, and the file is left either as it was or with the whole thumbnail.
TEST_F(ThumbnailerProgramTest, AnOutputSwappedWithAFifoIsNeverOpenedAsOne) {
    ASSERT_EQ(runProgram(withPaths({"-s", "64", "a.exe", "whole.png"}), Start::Plainly, dir_.path()).exitCode,
              0);
    const std::string thumbnail = contentsOf(dir_.path() / "whole.png");
    SwappedOutput output(dir_.path(), "raced.png");
    ASSERT_TRUE(output.ready());
    const std::vector<std::string> arguments = withPaths({"-s", "64", "a.exe", "raced.png"});
    expectSwappedOutputNeverOpenedAsAFifo(
        output, kOldImage, thumbnail,
        "quillbeck-thumbnailer: " + arguments.back() +
            ": is not a regular file (a FIFO, a device or a socket): no thumbnail is written there\n",
        [&] { return runProgram(arguments, Start::Plainly, dir_.path()); });
}

// A read from a share that stopped answering cannot be cut short; once it returns, the time limit
// stops the run with a line that says so and no image in the output. The limit holds where the
// parent left the alarm blocked too.
TEST_F(ThumbnailerProgramTest, AnInputThatDoesNotAnswerStopsTheRunEvenWithTheAlarmBlocked) {
    dir_.makeDirectory("served");
    dir_.writeFile("served/slow.exe", program_);
    dir_.makeDirectory("share");
    // Longer than the time limit.
    const FlakyShare share(dir_.path() / "served", dir_.path() / "share", {"read:/slow.exe:1:sleep=11000"});
    if (!share.mounted()) {
        GTEST_SKIP() << share.whyNot();
    }
    resetOutputs();
    const Case c{"an input that does not answer",
                 {"-s", "64", "DIR/share/slow.exe", "old.png"},
                 Start::WithTheAlarmBlocked,
                 1,
                 "",
                 "old.png",
                 Output::Emptied};
    const FolderSnapshot before = snapshotOf(dir_.path());
    const Ran ran = runProgram(withPaths(c.arguments), c.start, dir_.path());
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.stderrText, "quillbeck-thumbnailer: " + dir_.bytes() +
                                  "/share/slow.exe: the file did not answer within 10 s\n");
    expectOutput(before, snapshotOf(dir_.path()), c);
}

// A reader waiting on a FIFO gets nothing, where it once got part of an image.
TEST_F(ThumbnailerProgramTest, AFifoWithAReaderGetsNothing) {
    const int reader = ::open((dir_.path() / "fifo.png").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const Ran ran = runProgram(withPaths({"-s", "1024", "a.exe", "fifo.png"}), Start::Plainly, dir_.path());
    EXPECT_EQ(ran.exitCode, 1);
    std::array<char, 16> buffer{};
    EXPECT_EQ(::read(reader, buffer.data(), buffer.size()), 0);
    ::close(reader);
}

}  // namespace
}  // namespace quillbeck
