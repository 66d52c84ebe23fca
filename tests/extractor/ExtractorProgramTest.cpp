// The installed program, run as a script runs it: its exit status, its one line, and what it
// leaves in the folder. Nothing changes but the output it names, and an output from before only
// when the whole new file is there to write.

#include "command_line/RefusedConfinement.h"
#include "support/ChildSetup.h"
#include "support/CursorFileBuilder.h"
#include "support/FlakyShare.h"
#include "support/FolderSnapshot.h"
#include "support/FullFileSystem.h"
#include "support/SwappedOutput.h"
#include "support/TempDir.h"
#include "support/ThumbnailTestSupport.h"

#include <array>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillbeck {
namespace {

using namespace quillbeck::testing;
namespace fs = std::filesystem;

struct Ran {
    int exitCode = -1;
    std::string stdoutText;
    std::string stderrText;
};

// How the program is started: as on any current kernel, where the kernel or a sandbox refuses
// what it confines itself with, or with what a careless parent may leave it.
enum class Start {
    Plain,
    WithoutLandlock,
    WithoutConfinement,
    StandardOutputOnTheInput,        // 1<>program.exe
    StandardOutputAddingToTheInput,  // >>program.exe
    UnderAFileSizeLimit,             // ulimit -f kFileSizeLimit
    WithNoDescriptorToSpare,         // ulimit -n leaving none past the input's
    WithTheAlarmBlocked,             // SIGALRM blocked, as a parent's mask is inherited
};

// Between the 19 bytes of old.ico and the 5,430 of the icon written from program.exe.
constexpr rlim_t kFileSizeLimit = 1000;

// In the child, before the program starts: what it inherits besides its arguments.
bool inherit(Start start) {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    switch (start) {
        case Start::Plain:
            return true;
        case Start::WithoutLandlock:
            return refuseConfinementCalls(Refused::Landlock);
        case Start::WithoutConfinement:
            return refuseConfinementCalls(Refused::LandlockAndSeccomp);
        case Start::StandardOutputOnTheInput:
        case Start::StandardOutputAddingToTheInput:
            return standardOutputOnto("program.exe", start == Start::StandardOutputAddingToTheInput);
        case Start::UnderAFileSizeLimit:
            return limited(RLIMIT_FSIZE, kFileSizeLimit);
        case Start::WithNoDescriptorToSpare:
            // 0, 1 and 2, then the input: 4 descriptors.
            return ::close_range(3, ~0U, 0) == 0 && limited(RLIMIT_NOFILE, 4);
        case Start::WithTheAlarmBlocked:
            return ::sigprocmask(SIG_BLOCK, &alarm, nullptr) == 0;
    }
    return false;
}

Ran runProgram(const std::vector<std::string>& arguments, const fs::path& folder,
               Start start = Start::Plain) {
    std::array<int, 2> out{-1, -1};
    std::array<int, 2> err{-1, -1};
    if (::pipe2(out.data(), O_CLOEXEC) != 0 || ::pipe2(err.data(), O_CLOEXEC) != 0) {
        return {};
    }
    // Made before the fork: a test may run a thread of its own meanwhile.
    std::vector<char*> argv{const_cast<char*>(QB_EXTRACT_PROGRAM)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        if (::chdir(folder.c_str()) != 0 || !inherit(start)) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    Ran ran;
    ran.stdoutText = readAll(out[0]);
    ran.stderrText = readAll(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        ran.exitCode = WEXITSTATUS(status);
    }
    return ran;
}

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

constexpr const char* kOldIcon = "an icon from before";
// What a file takes of a tmpfs at the least: one page.
constexpr std::size_t kBlockBytes = 4096;

Bytes goodProgram() {
    return programWithIcons({solidGroupImage(16, 16, 0xFF102030), solidGroupImage(32, 32, 0xFF405060)});
}

class ExtractorProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        write("program.exe", goodProgram());
        folder.writeFile("old.ico", kOldIcon);
        folder.writeFile("text.exe", "just some text, no program");
        write("no-resources.exe", programFile({}).contiguous());
        write("icons-only.exe",
              programFile({.resources = {{kIconType, numbered(1), kEnglish, solidImage(16, 16, 0)}}})
                  .contiguous());
        write("nowhere.exe", programFile({.resources = {{kGroupIconType, numbered(1), kEnglish,
                                                         groupIconData({solidGroupImage(16, 16, 0)}, 40)}}})
                                 .contiguous());
        Bytes truncated = goodProgram();
        truncated.resize(0x400 + 40);
        write("truncated.exe", truncated);
        Bytes imageOutside = cursorFile({{16, 16, 1, 1, solidImage(16, 16, 0)}});
        patchU32(imageOutside, 6 + 12, 100'000);
        write("image-outside.cur", imageOutside);
        write("frameless.ani", animatedCursor({}));
        write(
            "cursors.exe",
            programFile({.resources = cursorGroup(numbered(32512), {{16, 16, 3, 4, solidImage(16, 16, 0)}})})
                .contiguous());
        folder.makeDirectory("folder");
        fs::create_symlink("program.exe", folder.path() / "link-to-input.ico");
    }

    void write(const char* name, const Bytes& bytes) const { folder.writeFile(name, asString(bytes)); }

    TempDir folder;
};

TEST_F(ExtractorProgramTest, EachFailureSaysWhyInOneLineAndLeavesTheFolderAsItWas) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;
        Start start = Start::Plain;
    };
    for (const Case& c : std::vector<Case>{
             {{"text.exe", "old.ico"},
              1,
              "text.exe: not a Windows program or library file, nor an icon or cursor file"},
             {{"image-outside.cur", "old.ico"}, 1, "image-outside.cur: malformed cursor group"},
             {{"frameless.ani", "old.ico"}, 1, "frameless.ani: holds no frame"},
             {{"--cursor", "1", "cursors.exe", "old.ico"},
              1,
              "cursors.exe: holds no cursor group 1 (it holds 1, the first is 0)"},
             {{"--cursor", "0", "program.exe", "old.ico"}, 1, "program.exe: holds no cursor group"},
             {{"--cursor", "0", "-n", "0", "cursors.exe", "old.ico"}, 2, "give one group"},
             {{"no-resources.exe", "old.ico"}, 1, "no-resources.exe: holds no icon group"},
             {{"icons-only.exe", "old.ico"}, 1, "icons-only.exe: holds no icon group"},
             {{"nowhere.exe", "old.ico"}, 1, "nowhere.exe: malformed icon group"},
             {{"truncated.exe", "old.ico"}, 1, "truncated.exe: holds no icon group"},
             {{"missing.exe", "old.ico"}, 1, "missing.exe: cannot be read: No such file or directory"},
             {{"folder", "old.ico"}, 1, "folder: cannot be read: Is a directory"},
             {{"-n", "1", "program.exe", "old.ico"},
              1,
              "program.exe: holds no icon group 1 (it holds 1, the first is 0)"},
             {{"-i", "MAIN", "program.exe", "old.ico"},
              1,
              "program.exe: holds no icon group with the id MAIN"},
             {{"program.exe", "program.exe"},
              1,
              "program.exe: is the input file itself: it is left as it is"},
             {{"program.exe", "link-to-input.ico"}, 1, "link-to-input.ico: is the input file itself"},
             {{"program.exe", "folder"}, 1, "folder: is a folder, not a file to write the icon into"},
             {{"program.exe", "/dev/null"}, 1, "/dev/null: is not a regular file"},
             {{"program.exe", "nofolder/new.ico"},
              1,
              "nofolder/new.ico: cannot be written: No such file or directory"},
             {{"program.exe"}, 2, "quillbeck-extract: usage: quillbeck-extract"},
             {{"-s", "48", "program.exe", "old.ico"}, 2, "-s picks one image"},
             {{"--frobnicate", "program.exe", "old.ico"}, 2, "bad option '--frobnicate'"},
             // Standard output is written over, or added to, only where it is not the input.
             {{"program.exe", "-"},
              1,
              "quillbeck-extract: standard output is the input file itself: it is left as it is",
              Start::StandardOutputOnTheInput},
             {{"--list", "program.exe"},
              1,
              "standard output is the input file itself",
              Start::StandardOutputOnTheInput},
             {{"program.exe", "-"},
              1,
              "standard output is the input file itself",
              Start::StandardOutputAddingToTheInput},
             {{"--json", "--list", "program.exe"},
              1,
              "standard output is the input file itself",
              Start::StandardOutputAddingToTheInput},
             // A file that would pass the size limit is not begun: the run is not ended half way
             // by SIGXFSZ.
             {{"program.exe", "old.ico"},
              1,
              "old.ico: cannot be written: File too large",
              Start::UnderAFileSizeLimit},
             // Landlock is there, and a run that cannot have it fails closed.
             {{"--list", "program.exe"},
              1,
              "program.exe: not read: the work on it cannot be confined: Too many open files",
              Start::WithNoDescriptorToSpare},
             {{"program.exe", "-"},
              1,
              "program.exe: not read: the work on it cannot be confined: Too many open files",
              Start::WithNoDescriptorToSpare},
         }) {
        if (c.start == Start::WithNoDescriptorToSpare && !aDescriptorLimitDeniesOnlyLandlock()) {
            continue;
        }
        const auto before = snapshotOf(folder.path());
        const Ran ran = runProgram(c.arguments, folder.path(), c.start);
        const std::string name =
            c.arguments.front() + " " + c.arguments.back() + " " + std::to_string(static_cast<int>(c.start));
        EXPECT_EQ(ran.exitCode, c.exitCode) << name;
        EXPECT_TRUE(ran.stderrText.starts_with("quillbeck-extract: ")) << name << ": " << ran.stderrText;
        EXPECT_NE(ran.stderrText.find(c.says), std::string::npos) << name << ": " << ran.stderrText;
        EXPECT_EQ(std::ranges::count(ran.stderrText, '\n'), 1) << name << ": " << ran.stderrText;
        EXPECT_TRUE(ran.stdoutText.empty()) << name;
        EXPECT_EQ(snapshotOf(folder.path()), before) << name;
    }
}

// An output from before is written in place, as `>` writes it: its permissions and other names
// stay, a link is followed, and what it held beyond the new file is cut off.
TEST_F(ExtractorProgramTest, WritesAnOutputFromBeforeInPlace) {
    const Ran toStdout = runProgram({"program.exe", "-"}, folder.path());
    ASSERT_EQ(toStdout.exitCode, 0) << toStdout.stderrText;
    const std::string icon = toStdout.stdoutText;
    ASSERT_EQ(icon.substr(0, 6), std::string("\0\0\1\0\2\0", 6));

    folder.writeFile("long.ico", std::string(icon.size() * 3, 'x'));
    fs::permissions(folder.path() / "long.ico", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_hard_link(folder.path() / "long.ico", folder.path() / "other-name.ico");
    fs::create_symlink("old.ico", folder.path() / "link.ico");
    for (const char* output : {"long.ico", "link.ico"}) {
        const Ran ran = runProgram({"program.exe", output}, folder.path());
        EXPECT_EQ(ran.exitCode, 0) << output << ": " << ran.stderrText;
        EXPECT_EQ(ran.stderrText, "") << output;
    }
    EXPECT_EQ(contentsOf(folder.path() / "long.ico"), icon);
    EXPECT_EQ(contentsOf(folder.path() / "other-name.ico"), icon);
    EXPECT_EQ(fs::status(folder.path() / "long.ico").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link.ico"));
    EXPECT_EQ(contentsOf(folder.path() / "old.ico"), icon);
}

// A new output is made before the input is read, and a run that fails after that can remove no
// file: it leaves the new output empty, and nothing else beside it.
TEST_F(ExtractorProgramTest, MakesANewOutputThatAFailureLeavesEmpty) {
    EXPECT_EQ(runProgram({"program.exe", "new.ico"}, folder.path()).exitCode, 0);
    EXPECT_EQ(contentsOf(folder.path() / "new.ico"),
              runProgram({"program.exe", "-"}, folder.path()).stdoutText);
    const Ran failed = runProgram({"text.exe", "failed.ico"}, folder.path());
    EXPECT_EQ(failed.exitCode, 1);
    ASSERT_TRUE(fs::exists(folder.path() / "failed.ico"));
    EXPECT_EQ(fs::file_size(folder.path() / "failed.ico"), 0u);
    const Ran tooLarge = runProgram({"program.exe", "large.ico"}, folder.path(), Start::UnderAFileSizeLimit);
    EXPECT_EQ(tooLarge.exitCode, 1);
    EXPECT_EQ(tooLarge.stderrText, "quillbeck-extract: large.ico: cannot be written: File too large\n");
    ASSERT_TRUE(fs::exists(folder.path() / "large.ico"));
    EXPECT_EQ(fs::file_size(folder.path() / "large.ico"), 0u);
    for (const auto& [name, bytes] : snapshotOf(folder.path())) {
        EXPECT_FALSE(name.starts_with(".")) << name << " left behind";
    }
}

// On a full disk an output from before is written only where the whole new file fits in the room
// it takes already; anywhere else it is left as it was, byte for byte. A new one is left empty.
TEST_F(ExtractorProgramTest, AFullDiskLeavesAnOutputAsItWasOrWhole) {
    const FullFileSystem disk(folder.path() / "full");
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    const std::string icon = runProgram({"program.exe", "-"}, folder.path()).stdoutText;
    ASSERT_GT(icon.size(), kBlockBytes);
    folder.writeFile("full/one-block.ico", kOldIcon);
    folder.writeFile("full/three-blocks.ico", std::string(3 * kBlockBytes, 'o'));
    ASSERT_TRUE(disk.fill());
    struct Case {
        const char* output;
        int exitCode;
        const char* says;  // the line on stderr, without the program's name
        std::string left;
    };
    for (const Case& c : std::vector<Case>{
             {"full/one-block.ico", 1, "full/one-block.ico: cannot be written: No space left on device",
              kOldIcon},
             {"full/new.ico", 1, "full/new.ico: cannot be written: No space left on device", ""},
             {"full/three-blocks.ico", 0, "", icon},
         }) {
        SCOPED_TRACE(c.output);
        FolderSnapshot expected = snapshotOf(disk.path());
        expected[fs::path(c.output).filename()] = c.left;
        const Ran ran = runProgram({"program.exe", c.output}, folder.path());
        EXPECT_EQ(ran.exitCode, c.exitCode);
        EXPECT_EQ(ran.stderrText, *c.says == '\0' ? "" : "quillbeck-extract: " + std::string(c.says) + "\n");
        EXPECT_EQ(snapshotOf(disk.path()), expected);
    }
}

// A share that cannot set room aside (as most network shares, through FUSE here) is written only
// where it states enough free space for the whole new file, even where the output from before
// takes as much already: an output there is left as it was rather than risk half of one.
TEST_F(ExtractorProgramTest, AShareThatCannotSetRoomAsideIsWrittenOnlyWhereItStatesRoom) {
    const FullFileSystem disk(folder.path() / "full");
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    folder.makeDirectory("share");
    const FlakyShare share(disk.path(), folder.path() / "share", std::vector<std::string>{});
    if (!share.mounted()) {
        GTEST_SKIP() << share.whyNot();
    }
    const std::string icon = runProgram({"program.exe", "-"}, folder.path()).stdoutText;
    const Ran roomy = runProgram({"program.exe", "share/old.ico"}, folder.path());
    EXPECT_EQ(roomy.exitCode, 0) << roomy.stderrText;
    EXPECT_EQ(contentsOf(disk.path() / "old.ico"), icon);

    folder.writeFile("full/old.ico", kOldIcon);
    folder.writeFile("full/three-blocks.ico", std::string(3 * kBlockBytes, 'o'));
    ASSERT_TRUE(disk.fill());
    for (const char* output : {"old.ico", "three-blocks.ico", "new.ico"}) {
        SCOPED_TRACE(output);
        FolderSnapshot expected = snapshotOf(disk.path());
        expected.try_emplace(output, "");
        const Ran ran = runProgram({"program.exe", "share/" + std::string(output)}, folder.path());
        EXPECT_EQ(ran.exitCode, 1);
        EXPECT_EQ(ran.stderrText, "quillbeck-extract: share/" + std::string(output) +
                                      ": cannot be written: No space left on device\n");
        EXPECT_EQ(snapshotOf(disk.path()), expected);
    }
}

// Whatever is at OUTPUT by the time the program opens it: a FIFO swapped in after it looked is
// never opened, and the file is left either as it was or whole.
TEST_F(ExtractorProgramTest, AnOutputSwappedWithAFifoIsNeverOpenedAsOne) {
    const std::string icon = runProgram({"program.exe", "-"}, folder.path()).stdoutText;
    SwappedOutput output(folder.path(), "raced.ico");
    ASSERT_TRUE(output.ready());
    expectSwappedOutputNeverOpenedAsAFifo(
        output, kOldIcon, icon,
        "quillbeck-extract: raced.ico: is not a regular file (a FIFO, a device or a socket): no icon is "
        "written there\n",
        [&] {
            return runProgram({"program.exe", "raced.ico"}, folder.path());
        });
}

// A read from a share that stopped answering cannot be cut short; once it returns, the time limit
// stops the run with a line that says so and leaves the output as it was. The limit holds where
// the parent left the alarm blocked too.
TEST_F(ExtractorProgramTest, AnInputThatDoesNotAnswerStopsTheRunEvenWithTheAlarmBlocked) {
    folder.makeDirectory("served");
    write("served/slow.exe", goodProgram());
    folder.makeDirectory("share");
    // Longer than the time limit.
    const FlakyShare share(folder.path() / "served", folder.path() / "share",
                           {"read:/slow.exe:1:sleep=11000"});
    if (!share.mounted()) {
        GTEST_SKIP() << share.whyNot();
    }
    const auto before = snapshotOf(folder.path());
    const Ran ran = runProgram({"share/slow.exe", "old.ico"}, folder.path(), Start::WithTheAlarmBlocked);
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.stderrText, "quillbeck-extract: share/slow.exe: the file did not answer within 10 s\n");
    EXPECT_EQ(snapshotOf(folder.path()), before);
}

// Seccomp is the wall a run cannot go without: without Landlock the icon is written, without
// either the input is not read and an output from before is left as it was.
TEST_F(ExtractorProgramTest, ReadsNothingWhereItCannotConfineItself) {
    const Ran withoutLandlock = runProgram({"program.exe", "-"}, folder.path(), Start::WithoutLandlock);
    EXPECT_EQ(withoutLandlock.exitCode, 0) << withoutLandlock.stderrText;
    EXPECT_EQ(withoutLandlock.stdoutText, runProgram({"program.exe", "-"}, folder.path()).stdoutText);

    const auto before = snapshotOf(folder.path());
    const Ran unconfined = runProgram({"program.exe", "old.ico"}, folder.path(), Start::WithoutConfinement);
    EXPECT_EQ(unconfined.exitCode, 1);
    EXPECT_EQ(unconfined.stderrText,
              "quillbeck-extract: program.exe: not read: this system cannot confine the work on it\n");
    EXPECT_EQ(snapshotOf(folder.path()), before);
}

TEST_F(ExtractorProgramTest, ListsAndWritesPngToStandardOutput) {
    const Ran list = runProgram({"--list", "program.exe"}, folder.path());
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.stdoutText, "0 1 language 1033: 16x16 32-bit BMP, 32x32 32-bit BMP\n");
    const Ran png = runProgram({"--png", "program.exe", "-"}, folder.path());
    EXPECT_EQ(png.exitCode, 0);
    const auto pngBytes = std::as_bytes(std::span(png.stdoutText));
    const QImage image = pngPixels(std::vector<std::byte>(pngBytes.begin(), pngBytes.end()));
    ASSERT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(argbAt(image, 3, 3), 0xFF405060u);
    const Ran cursors = runProgram({"--list", "cursors.exe"}, folder.path());
    EXPECT_EQ(cursors.stdoutText, "cursor 0 32512 language 1033: 16x16 32-bit BMP hotspot 3,4\n");
    const Ran cursor = runProgram({"--cursor-id", "32512", "cursors.exe", "-"}, folder.path());
    EXPECT_EQ(cursor.exitCode, 0) << cursor.stderrText;
    EXPECT_EQ(cursor.stdoutText.substr(0, 6), std::string("\0\0\2\0\1\0", 6));
    const Ran help = runProgram({"--help"}, folder.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.stdoutText.starts_with("usage: quillbeck-extract")) << help.stdoutText;
}

}  // namespace
}  // namespace quillbeck
