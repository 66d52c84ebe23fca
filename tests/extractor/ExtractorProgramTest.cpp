// The installed program, run as a script runs it: its exit status, its one line, and what it
// leaves in the folder. Nothing changes but the output it names, and an output from before only
// when the whole new file is there to write.

#include "support/FolderSnapshot.h"
#include "support/TempDir.h"
#include "thumbnailer/RefusedConfinement.h"
#include "thumbnailer/ThumbnailTestSupport.h"

#include <array>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <span>
#include <sstream>
#include <string>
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

// How the program is started: as on any current kernel, or where the kernel or a sandbox refuses
// what it confines itself with.
enum class Start { Plain, WithoutLandlock, WithoutConfinement };

Ran runProgram(const std::vector<std::string>& arguments, const fs::path& folder,
               Start start = Start::Plain) {
    std::array<int, 2> out{-1, -1};
    std::array<int, 2> err{-1, -1};
    if (::pipe2(out.data(), O_CLOEXEC) != 0 || ::pipe2(err.data(), O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(QB_EXTRACT_PROGRAM)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        if (::chdir(folder.c_str()) != 0 ||
            (start == Start::WithoutLandlock && !refuseConfinementCalls(Refused::Landlock)) ||
            (start == Start::WithoutConfinement && !refuseConfinementCalls(Refused::LandlockAndSeccomp))) {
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
    };
    for (const Case& c : std::vector<Case>{
             {{"text.exe", "old.ico"},
              1,
              "text.exe: not a Windows program or library file, nor an icon file"},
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
         }) {
        const auto before = snapshotOf(folder.path());
        const Ran ran = runProgram(c.arguments, folder.path());
        const std::string name = c.arguments.front() + " " + c.arguments.back();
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
    for (const auto& [name, bytes] : snapshotOf(folder.path())) {
        EXPECT_FALSE(name.starts_with(".")) << name << " left behind";
    }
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
    const Ran help = runProgram({"--help"}, folder.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.stdoutText.starts_with("usage: quillbeck-extract")) << help.stdoutText;
}

}  // namespace
}  // namespace quillbeck
