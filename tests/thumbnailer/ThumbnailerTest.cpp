#include "command_line/TimeLimit.h"
#include "platform/files/FileFaults.h"
#include "support/TempDir.h"
#include "support/ThumbnailTestSupport.h"
#include "thumbnailer/FileUri.h"
#include "thumbnailer/Thumbnailer.h"

#include <array>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillbeck {
namespace {

using namespace quillbeck::testing;
namespace fs = std::filesystem;

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

class ThumbnailerTest : public ::testing::Test {
protected:
    std::string program(const char* name = "setup.exe") {
        return dir_.writeFile(name, asString(programWithIcons({solidGroupImage(32, 32, 0xFF2040C0)})))
            .native();
    }
    std::string output(const char* name = "out.png") const { return (dir_.path() / name).native(); }

    TempDir dir_;
};

// Everything read from `descriptor` until its end.
// The run as the program makes it, confined for the rest of its life: in a child process whose
// stderr brings its line back. The exit code of a child ended by a signal is 128 plus the signal.
RunOutcome runConfinedInChild(const std::vector<std::string>& arguments) {
    std::array<int, 2> pipe{-1, -1};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
        return {-1, "no pipe"};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], STDERR_FILENO);
        const RunOutcome outcome = runThumbnailer(arguments, Confine::Self);
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, outcome.message.data(), outcome.message.size());
        ::_exit(outcome.exitCode);
    }
    ::close(pipe[1]);
    RunOutcome outcome{-1, readAll(pipe[0])};
    ::close(pipe[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child) {
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return outcome;
}

// The runs that read and write files, unconfined as in the tests and confined as in the program.
class ThumbnailerRunTest : public ThumbnailerTest, public ::testing::WithParamInterface<Confine> {
protected:
    RunOutcome run(const std::vector<std::string>& arguments) {
        return GetParam() == Confine::Self ? runConfinedInChild(arguments) : runThumbnailer(arguments);
    }
};

INSTANTIATE_TEST_SUITE_P(Thumbnailer, ThumbnailerRunTest, ::testing::Values(Confine::No, Confine::Self),
                         [](const ::testing::TestParamInfo<Confine>& info) {
                             return info.param == Confine::Self ? "Confined" : "Unconfined";
                         });

TEST_F(ThumbnailerTest, LeavesNoTimeLimitBehindOnceItReturns) {
    for (const char* input : {"setup.exe", "missing.exe"}) {
        runThumbnailer(std::vector<std::string>{
            "-s", "32", input == std::string("setup.exe") ? program() : dir_.bytes() + "/" + input,
            output()});
        EXPECT_EQ(::alarm(0), 0u) << input;
    }
}

TEST_P(ThumbnailerRunTest, WritesThePngOfTheIcon) {
    const RunOutcome outcome = run({"-s", "128", program(), output()});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.message, "");
    const QImage image(QString::fromStdString(output()), "PNG");
    EXPECT_EQ(image.size(), QSize(128, 128));
    EXPECT_EQ(argbAt(image, 64, 64), 0xFF2040C0u);
    struct stat made = {};
    ASSERT_EQ(::stat(output().c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0666 & ~currentUmask());
}

TEST_P(ThumbnailerRunTest, TakesTheInputAndTheOutputAsFileUris) {
    const std::string path = program("a b%#\xE9.exe");
    const std::string uri = "file://" + (dir_.path() / "a%20b%25%23%E9.exe").native();
    EXPECT_EQ(run({"-s128", uri, output()}).exitCode, 0);
    EXPECT_TRUE(fs::exists(output()));
    EXPECT_EQ(run({"-s128", path, "file://" + dir_.bytes() + "/out%20put.png"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(output("out put.png")));
    EXPECT_EQ(run({"-s", "16", "file://localhost" + path.substr(0, path.rfind('/')) + "/a%20b%25%23%e9.exe",
                   output()})
                  .exitCode,
              0);
}

TEST_P(ThumbnailerRunTest, WritesIntoTheOutputItselfSoAnOpenHandleReadsTheImage) {
    // The caller made the file and keeps it open, as a thumbnail service does.
    const std::string out =
        dir_.writeFile("made-by-caller.png", "stale bytes that are longer than nothing").native();
    const int held = ::open(out.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    struct stat before = {};
    ::fstat(held, &before);

    ASSERT_EQ(run({"-s", "64", program(), out}).exitCode, 0);

    struct stat after = {};
    ASSERT_EQ(::stat(out.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    std::vector<std::byte> read(static_cast<std::size_t>(after.st_size));
    ASSERT_EQ(::pread(held, read.data(), read.size(), 0), static_cast<ssize_t>(read.size()));
    ::close(held);
    EXPECT_EQ(pngPixels(read).size(), QSize(64, 64));
}

struct FailureCase {
    const char* name;
    std::vector<std::string> arguments;  // "IN" and "OUT" stand for the paths of the test
    // Whether the output is made ready, an output from before emptied and a missing one made
    // empty: only once the arguments are right and the input is open. Before that, nothing at
    // the output's path changes.
    bool readiesOutput;
    int exitCode;
    const char* says;
};

TEST_P(ThumbnailerRunTest, FailsWithOneLineAndNoImageInTheOutput) {
    const std::string programPath = program();
    const std::string text = dir_.writeFile("notes.exe", "not a program").native();
    const std::string noIcons = dir_.writeFile("plain.dll", asString(programFile({}).contiguous())).native();
    const std::vector<FailureCase> cases{
        {"no size",
         {programPath, "OUT"},
         false,
         kBadArguments,
         "usage: quillbeck-thumbnailer -s SIZE INPUT OUTPUT"},
        {"no output", {"-s", "64", programPath}, false, kBadArguments, "usage:"},
        {"too many operands", {"-s", "64", programPath, "OUT", "more"}, false, kBadArguments, "usage:"},
        {"unknown option", {"-x", "-s", "64", programPath, "OUT"}, false, kBadArguments, "bad option '-x'"},
        {"size 0", {"-s", "0", programPath, "OUT"}, false, kBadArguments, "bad size '0'"},
        {"size too large", {"-s", "1025", programPath, "OUT"}, false, kBadArguments, "bad size '1025'"},
        {"size with unit", {"-s", "64px", programPath, "OUT"}, false, kBadArguments, "bad size '64px'"},
        {"negative size", {"-s", "-64", programPath, "OUT"}, false, kBadArguments, "bad size '-64'"},
        {"remote URI",
         {"-s", "64", "file://server/share/a.exe", "OUT"},
         false,
         kBadArguments,
         "bad input URI"},
        {"missing file",
         {"-s", "64", "IN/gone.exe", "OUT"},
         false,
         kRunFailed,
         "gone.exe: cannot be read: No such file"},
        {"directory", {"-s", "64", "IN", "OUT"}, false, kRunFailed, "cannot be read: Is a directory"},
        {"not a program",
         {"-s", "64", text, "OUT"},
         true,
         kRunFailed,
         "notes.exe: not a Windows program or library file"},
        {"no icon group", {"-s", "64", noIcons, "OUT"}, true, kRunFailed, "plain.dll: holds no icon group"},
    };
    for (const FailureCase& c : cases) {
        for (const bool callerMadeOutput : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (callerMadeOutput ? ", output made by the caller" : ""));
            const std::string out = output("failed.png");
            fs::remove(out);
            if (callerMadeOutput) {
                dir_.writeFile("failed.png", "an image from before");
            }
            std::vector<std::string> arguments = c.arguments;
            for (std::string& argument : arguments) {
                if (argument == "OUT") {
                    argument = out;
                } else if (argument.starts_with("IN")) {
                    argument = dir_.bytes() + argument.substr(2);
                }
            }
            const RunOutcome outcome = run(arguments);
            EXPECT_EQ(outcome.exitCode, c.exitCode);
            EXPECT_TRUE(outcome.message.starts_with("quillbeck-thumbnailer: ")) << outcome.message;
            EXPECT_NE(outcome.message.find(c.says), std::string::npos) << outcome.message;
            EXPECT_EQ(outcome.message.find('\n'), std::string::npos);
            EXPECT_EQ(fs::exists(out), callerMadeOutput || c.readiesOutput);
            if (fs::exists(out)) {
                EXPECT_EQ(fs::file_size(out), c.readiesOutput ? 0u : 20u);
            }
        }
    }
}

TEST_P(ThumbnailerRunTest, AnOutputThatCannotBeWrittenIsReported) {
    const RunOutcome outcome = run({"-s", "64", program(), output("no-such-folder/out.png")});
    EXPECT_EQ(outcome.exitCode, kRunFailed);
    EXPECT_NE(outcome.message.find("out.png: cannot be written: No such file or directory"),
              std::string::npos);
}

TEST_P(ThumbnailerRunTest, AWriteThatFailsLeavesNoImage) {
    const std::string in = program();
    platform::ScopedFileFault full([](platform::FileOperation operation, std::string_view) {
        return operation == platform::FileOperation::Write ? ENOSPC : 0;
    });
    for (const bool callerMadeOutput : {false, true}) {
        SCOPED_TRACE(callerMadeOutput ? "output made by the caller" : "no output before");
        fs::remove(output());
        if (callerMadeOutput) {
            dir_.writeFile("out.png", "an image from before");
        }
        const RunOutcome outcome = run({"-s", "64", in, output()});
        EXPECT_EQ(outcome.exitCode, kRunFailed);
        EXPECT_NE(outcome.message.find("No space left on device"), std::string::npos);
        // An output the run made itself is left too, emptied: a confined run can remove no file.
        ASSERT_TRUE(fs::exists(output()));
        EXPECT_EQ(fs::file_size(output()), 0u);
    }
}

TEST_P(ThumbnailerRunTest, FileNamesWithControlCharactersStayOnOneLine) {
    const RunOutcome outcome = run({"-s", "64", dir_.bytes() + "/two\nlines.exe", output()});
    EXPECT_EQ(outcome.exitCode, kRunFailed);
    EXPECT_NE(outcome.message.find("two?lines.exe"), std::string::npos);
}

TEST_P(ThumbnailerRunTest, HelpGoesToStandardOutputAndSucceeds) {
    const RunOutcome outcome = run({"--help"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.message, kThumbnailerUsage);
}

TEST_P(ThumbnailerRunTest, VersionGoesToStandardOutputAndSucceedsWhateverFollows) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"}, {"--version", "-s", "no size", "one operand"}}) {
        const RunOutcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_TRUE(outcome.message.starts_with("quillbeck-thumbnailer ") &&
                    std::isdigit(static_cast<unsigned char>(outcome.message.back())))
            << outcome.message;
    }
}

// A source whose reads never return, as a file on a hung network mount behaves.
class HangingSource final : public ByteSource {
public:
    std::uint64_t size() const override { return 1 << 20; }
    std::optional<std::vector<std::byte>> read(std::uint64_t, std::size_t) const override {
        for (;;) {
            ::pause();
        }
    }
};

// What a run past its time limit leaves: an output from before emptied, a new one empty.
TEST_F(ThumbnailerTest, ARunPastTheTimeLimitStopsAndLeavesNoImage) {
    for (const Confine confine : {Confine::No, Confine::Self}) {
        for (const bool callerMadeOutput : {false, true}) {
            SCOPED_TRACE(std::string(confine == Confine::Self ? "confined" : "unconfined") +
                         (callerMadeOutput ? ", output made by the caller" : ", no output before"));
            fs::remove(output());
            if (callerMadeOutput) {
                dir_.writeFile("out.png", "an image from before");
            }
            const ThumbnailRequest request{64, "slow.exe", output()};
            EXPECT_EXIT(
                {
                    armTimeLimit(1, request.inputPath);
                    writeThumbnail(HangingSource(), request, -1, confine);
                },
                ::testing::ExitedWithCode(kRunFailed), "quillbeck-thumbnailer: slow.exe: stopped after 1 s");
            ASSERT_TRUE(fs::exists(output()));
            EXPECT_EQ(fs::file_size(output()), 0u);
        }
    }
}

// The same, read as the program reads its input file: the line says the file did not answer.
TEST_F(ThumbnailerTest, AnInputThatDoesNotAnswerIsNamedAsSuch) {
    dir_.writeFile("out.png", "an image from before");
    const ThumbnailRequest request{64, "slow.exe", output()};
    EXPECT_EXIT(
        {
            armTimeLimit(1, request.inputPath);
            writeThumbnail(InputUnderTimeLimit(HangingSource()), request, -1, Confine::Self);
        },
        ::testing::ExitedWithCode(kRunFailed),
        "^quillbeck-thumbnailer: slow.exe: the file did not answer within 1 s\n$");
    EXPECT_EQ(fs::file_size(output()), 0u);
}

// A source whose decoding never ends, as a decoder caught in a loop by a crafted file.
class SpinningSource final : public ByteSource {
public:
    std::uint64_t size() const override { return 1 << 20; }
    std::optional<std::vector<std::byte>> read(std::uint64_t, std::size_t) const override {
        for (volatile bool spinning = true; spinning;) {
        }
        return std::nullopt;
    }
};

// The alarm as a parent may leave it, inherited through exec: blocked and ignored.
void blockAndIgnoreTheAlarm() {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    (void)::sigprocmask(SIG_BLOCK, &alarm, nullptr);
    (void)std::signal(SIGALRM, SIG_IGN);
}

// The time limit takes the alarm back for itself. (Where it did not, the processor time limit
// would end the run with SIGXCPU instead.)
TEST_F(ThumbnailerTest, TheTimeLimitHoldsWhereTheAlarmCameBlockedAndIgnored) {
    const ThumbnailRequest request{64, "spinning.exe", output()};
    const rlimit processorTime{5, 5};
    EXPECT_EXIT(
        {
            (void)::setrlimit(RLIMIT_CPU, &processorTime);
            blockAndIgnoreTheAlarm();
            armTimeLimit(1, request.inputPath);
            writeThumbnail(SpinningSource(), request, -1, Confine::No);
        },
        ::testing::ExitedWithCode(kRunFailed), "^quillbeck-thumbnailer: spinning.exe: stopped after 1 s\n$");
}

// A source that blocks the time limit's signal before it hangs, as a decoder taken over by a
// crafted file might.
class SignalBlockingSource final : public ByteSource {
public:
    std::uint64_t size() const override { return 1 << 20; }
    std::optional<std::vector<std::byte>> read(std::uint64_t, std::size_t) const override {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        (void)::sigprocmask(SIG_BLOCK, &alarm, nullptr);
        for (;;) {
        }
    }
};

#ifndef QB_SANITIZER_RUNTIME  // whose runtime needs to set signal masks
TEST_F(ThumbnailerTest, AConfinedRunCannotBlockItsTimeLimit) {
    const ThumbnailRequest request{64, "blocking.exe", output()};
    EXPECT_EXIT(
        {
            armTimeLimit(1, request.inputPath);
            writeThumbnail(SignalBlockingSource(), request, -1, Confine::Self);
        },
        ::testing::ExitedWithCode(kRunFailed), "quillbeck-thumbnailer: blocking.exe: stopped after 1 s");
}
#endif

// A source whose reader crashes, as a decoder with a fault would.
class CrashingSource final : public ByteSource {
public:
    std::uint64_t size() const override { return 1 << 20; }
    std::optional<std::vector<std::byte>> read(std::uint64_t, std::size_t) const override { std::abort(); }
};

// A crash ends the whole run, with no line of its own: what it leaves is no image.
TEST_F(ThumbnailerTest, ACrashWhileReadingLeavesNoImage) {
    for (const Confine confine : {Confine::No, Confine::Self}) {
        for (const bool callerMadeOutput : {false, true}) {
            SCOPED_TRACE(std::string(confine == Confine::Self ? "confined" : "unconfined") +
                         (callerMadeOutput ? ", output made by the caller" : ", no output before"));
            fs::remove(output());
            if (callerMadeOutput) {
                dir_.writeFile("out.png", "an image from before");
            }
            EXPECT_EXIT(
                writeThumbnail(CrashingSource(), ThumbnailRequest{64, "crash.exe", output()}, -1, confine),
                ::testing::KilledBySignal(SIGABRT), "");
            ASSERT_TRUE(fs::exists(output()));
            EXPECT_EQ(fs::file_size(output()), 0u);
        }
    }
}

// A source that takes more memory than any icon needs, as a decoder fooled by a crafted size.
class GreedySource final : public ByteSource {
public:
    std::uint64_t size() const override { return 1 << 20; }
    std::optional<std::vector<std::byte>> read(std::uint64_t, std::size_t) const override {
        std::vector<std::vector<std::byte>> held;
        for (;;) {
            held.emplace_back(std::size_t{16} << 20);
        }
    }
};

#ifndef QB_SANITIZER_RUNTIME  // where the address space is not limited
TEST_F(ThumbnailerTest, AConfinedRunOutOfMemoryFailsWithOneLine) {
    EXPECT_EXIT(
        {
            const RunOutcome outcome = writeThumbnail(
                GreedySource(), ThumbnailRequest{64, "greedy.exe", output()}, -1, Confine::Self);
            (void)std::fputs(outcome.message.c_str(), stderr);
            std::_Exit(outcome.exitCode);
        },
        ::testing::ExitedWithCode(kRunFailed), "^quillbeck-thumbnailer: greedy.exe: icon image too large$");
}
#endif

TEST(FileUriTest, GivesThePathOfLocalFileUris) {
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    };
    const std::vector<Case> cases{
        {"file:///home/me/setup.exe", "/home/me/setup.exe"},
        {"FILE:///a", "/a"},
        {"file://localhost/a%20b", "/a b"},
        {"file://LocalHost/a", "/a"},
        {"file:/a/b", "/a/b"},
        {"file:///%E3%81%82%ff", "/\xE3\x81\x82\xFF"},
        {"file://server/a", std::nullopt},
        {"file://localhostx/a", std::nullopt},
        {"file://", std::nullopt},
        {"file:relative", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///a%00b", std::nullopt},
        {"file:///a?query", std::nullopt},
        {"http://host/a", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pathOfFileUri(c.uri), c.path) << c.uri;
    }
}

}  // namespace
}  // namespace quillbeck
