#include "command_line/OutputFile.h"
#include "platform/files/FileFaults.h"
#include "support/FolderSnapshot.h"
#include "support/TempDir.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace quillbeck {
namespace {

using namespace quillbeck::testing;
namespace fs = std::filesystem;

std::span<const std::byte> bytesOf(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// The process's umask while it lives.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

// A new output is made as any program a user runs makes a file: 0666, less whatever umask the
// caller left, never a mode of the program's own.
TEST(OutputFileTest, MakesANewOutputEmptyWithTheModeTheUmaskLeaves) {
    const TempDir dir;
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}, mode_t{077}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        const ScopedUmask umask(mask);
        const std::string path = dir.bytes() + "/new-" + std::to_string(mask) + ".png";
        const OutputFile output = openOutputFile(path, -1, "thumbnail");
        ASSERT_TRUE(output.usable()) << output.refusal;
        EXPECT_TRUE(output.file.isOpen());
        struct stat made = {};
        ASSERT_EQ(::stat(path.c_str(), &made), 0);
        EXPECT_TRUE(S_ISREG(made.st_mode));
        EXPECT_EQ(made.st_size, 0);
        EXPECT_EQ(made.st_mode & 07777, 0666 & ~mask);
    }
}

// What cannot be the output is refused with the reason for the run's line, holds no handle, and
// nothing in the folder changes: a link to nothing is not followed to make the file it names.
TEST(OutputFileTest, RefusesWhatCannotBeTheOutputAndChangesNothing) {
    const TempDir dir;
    const fs::path input = dir.writeFile("input.exe", "the input");
    fs::create_hard_link(input, dir.path() / "other-name.ico");
    dir.makeDirectory("folder");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.ico").c_str(), 0600), 0);
    fs::create_symlink("missing.ico", dir.path() / "link-to-nothing.ico");
    const int inputDescriptor = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(inputDescriptor, 0);
    struct Case {
        const char* output;
        const char* refusal;
    };
    for (const Case& c : {
             Case{"folder", "is a folder, not a file to write the icon into"},
             Case{"fifo.ico",
                  "is not a regular file (a FIFO, a device or a socket): no icon is written there"},
             Case{"input.exe", "is the input file itself: it is left as it is"},
             Case{"other-name.ico", "is the input file itself: it is left as it is"},
             Case{"link-to-nothing.ico", "cannot be written: File exists"},
             Case{"no-folder/new.ico", "cannot be written: No such file or directory"},
         }) {
        SCOPED_TRACE(c.output);
        const FolderSnapshot before = snapshotOf(dir.path());
        const OutputFile output = openOutputFile(dir.bytes() + "/" + c.output, inputDescriptor, "icon");
        EXPECT_FALSE(output.usable());
        EXPECT_EQ(output.refusal, c.refusal);
        EXPECT_FALSE(output.file.isOpen());
        EXPECT_EQ(snapshotOf(dir.path()), before);
    }
    ::close(inputDescriptor);
}

// An output from before is opened without a byte of it changing, and is then replaced only by a
// whole new file: written from its start with what it held beyond cut off. A file that could not
// be written whole is not begun and the output is left byte for byte; a write that fails after
// that leaves no part of a file, but an empty output.
TEST(OutputFileTest, ReplacesAnOutputFromBeforeOnlyByAWholeFile) {
    constexpr std::string_view kBefore = "an icon from before, longer than the new one";
    struct Case {
        const char* name;
        std::string_view written;
        std::uint64_t sizeLimit = UINT64_MAX;
        int writeFault = 0;
        int error = 0;
        std::string_view after;
    };
    for (const Case& c : {
             Case{.name = "shorter", .written = "a new icon", .after = "a new icon"},
             Case{.name = "longer",
             .written = "a new icon, longer than the one from before",
             .after = "a new icon, longer than the one from before"},
             Case{.name = "past the file size limit",
             .written = "a new icon",
             .sizeLimit = 4,
             .error = EFBIG,
             .after = kBefore},
             Case{.name = "a write that fails",
             .written = "a new icon",
             .writeFault = EIO,
             .error = EIO,
             .after = ""},
         }) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const fs::path path = dir.writeFile("out.ico", kBefore);
        OutputFile output = openOutputFile(path.native(), -1, "icon");
        ASSERT_TRUE(output.usable()) << output.refusal;
        EXPECT_EQ(contentsOf(path), kBefore);
        output.sizeLimit = c.sizeLimit;
        const platform::ScopedFileFault fault([&](platform::FileOperation operation, std::string_view) {
            return operation == platform::FileOperation::Write ? c.writeFault : 0;
        });
        EXPECT_EQ(writeWholeOutput(output, bytesOf(c.written)), c.error);
        EXPECT_EQ(contentsOf(path), c.after);
    }
}

}  // namespace
}  // namespace quillbeck
