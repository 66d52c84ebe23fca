#include "platform/files/FileAccess.h"
#include "platform/files/FileFaults.h"
#include "support/ForeignLock.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TempDir.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillbeck::platform {
namespace {

using quillbeck::testing::ForeignLock;
using quillbeck::testing::TempDir;

std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::span<const std::byte> bytesOf(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// Larger than every small file the tests read.
constexpr std::size_t kSmallFileLimit = 1024;

TEST(FileAccessTest, ReadsASmallFileAndReleasesIt) {
    TempDir dir;
    const auto file = dir.writeFile("icon.ico", std::string("\0\0\1\0bytes", 9));
    const SmallFile whole = readSmallFile(file.native(), kSmallFileLimit);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole.bytes.size(), 9u);
    EXPECT_EQ(std::to_integer<char>(whole.bytes[8]), 's');
    EXPECT_EQ(whole.text(), std::string("\0\0\1\0bytes", 9));
    // Nothing is held once reading is over: another holder can lock the file for writing.
    EXPECT_TRUE(ForeignLock(file, F_WRLCK).locked());
}

TEST(FileAccessTest, ASmallFileIsReadToItsEndUpToTheLimit) {
    TempDir dir;
    const std::string text(9000, 'x');  // more than one read takes
    const auto file = dir.writeFile("many.txt", text);
    for (const std::size_t limit : {text.size(), text.size() + 1, std::size_t{10000}}) {
        const SmallFile small = readSmallFile(file.native(), limit);
        ASSERT_TRUE(small.ok()) << limit;
        EXPECT_EQ(small.text(), text) << limit;
    }
    for (const std::size_t limit : {std::size_t{0}, std::size_t{4096}, text.size() - 1}) {
        const SmallFile small = readSmallFile(file.native(), limit);
        EXPECT_EQ(small.failure, ReadFailure::TooLarge) << limit;
        EXPECT_TRUE(small.bytes.empty()) << limit;
    }
    // Files under /proc state no size; what counts is what they hold.
    const SmallFile status = readSmallFile("/proc/self/status", kSmallFileLimit * 64);
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(status.text().starts_with("Name:"));
    EXPECT_EQ(readSmallFile("/dev/zero", kSmallFileLimit).failure, ReadFailure::TooLarge);
}

TEST(FileAccessTest, ReadingFailsToOpenWhatItCannotOpen) {
    TempDir dir;
    const auto file = dir.writeFile("icon.ico", "123456");
    const auto subdirectory = dir.makeDirectory("folder.ico");
    struct Case {
        const char* name;
        std::string path;
        int fault;
        int expectedErrno;
    };
    const Case cases[] = {
        {"missing", (dir.path() / "gone.ico").native(), 0, ENOENT},
        {"directory", subdirectory.native(), 0, EISDIR},
        {"not a directory on the way", (file / "x").native(), 0, ENOTDIR},
        {"access denied by the test seam", file.native(), EACCES, EACCES},
    };
    for (const Case& c : cases) {
        ScopedFileFault fault([&](FileOperation operation, std::string_view path) {
            return operation == FileOperation::OpenForReading && path == c.path ? c.fault : 0;
        });
        const SmallFile whole = readSmallFile(c.path, kSmallFileLimit);
        EXPECT_EQ(whole.failure, ReadFailure::Open) << c.name;
        EXPECT_EQ(whole.errorNumber, c.expectedErrno) << c.name;
    }
}

TEST(FileAccessTest, AnotherHolderWritingKeepsLoadingOutButReadersShare) {
    TempDir dir;
    const auto file = dir.writeFile("icon.ico", "123456");
    {
        ForeignLock writer(file, F_WRLCK);
        ASSERT_TRUE(writer.locked());
        EXPECT_FALSE(openForLoading(file.native()).ok());
    }
    ForeignLock reader(file, F_RDLCK);
    ASSERT_TRUE(reader.locked());
    EXPECT_TRUE(openForLoading(file.native()).ok());
}

TEST(FileAccessTest, AFailingReadIsAShortRead) {
    TempDir dir;
    const auto file = dir.writeFile("icon.ico", "123456");
    ScopedFileFault fault(
        [](FileOperation operation, std::string_view) { return operation == FileOperation::Read ? EIO : 0; });
    const SmallFile whole = readSmallFile(file.native(), kSmallFileLimit);
    EXPECT_EQ(whole.failure, ReadFailure::ShortRead);
    EXPECT_EQ(whole.errorNumber, EIO);
    EXPECT_TRUE(whole.bytes.empty());
}

TEST(FileAccessTest, AFifoDoesNotWaitForAWriter) {
    TempDir dir;
    const auto fifo = dir.path() / "pipe.ico";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const SmallFile whole = readSmallFile(fifo.native(), kSmallFileLimit);
    EXPECT_TRUE(whole.ok());
    EXPECT_TRUE(whole.bytes.empty());
}

TEST(FileAccessTest, ReadAtGivesExactRangesInsideTheFileOnly) {
    TempDir dir;
    const auto file = dir.writeFile("program.exe", "0123456789");
    OpenedFile opened = openForReading(file.native());
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(fileSize(opened.handle), 10u);
    const auto middle = readAt(opened.handle, 3, 4);
    ASSERT_TRUE(middle);
    EXPECT_EQ(std::to_integer<char>((*middle)[0]), '3');
    EXPECT_EQ(std::to_integer<char>((*middle)[3]), '6');
    EXPECT_TRUE(readAt(opened.handle, 10, 0));
    EXPECT_FALSE(readAt(opened.handle, 7, 4));
    EXPECT_FALSE(readAt(opened.handle, 11, 0));
    EXPECT_FALSE(readAt(opened.handle, ~std::uint64_t{0}, 2));
}

TEST(FileAccessTest, SavingCreatesOrEmptiesAndWritesEverything) {
    TempDir dir;
    const auto existing = dir.writeFile("tmp.ico", "an older and longer content");
    const auto missing = dir.path() / "new.ico";
    for (const auto& target : {existing, missing}) {
        OpenedFile opened = openForSaving(target.native());
        ASSERT_TRUE(opened.ok()) << target;
        const WriteResult written = writeAll(opened.handle, bytesOf("icon"));
        EXPECT_EQ(written.bytesWritten, 4u);
        EXPECT_EQ(written.errorNumber, 0);
        opened.handle.close();
        EXPECT_EQ(contentsOf(target), "icon") << target;
    }
    const mode_t mask = umask(0);
    umask(mask);
    struct stat status {};
    ASSERT_EQ(stat(missing.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644 & ~mask);
}

TEST(FileAccessTest, SavingLeavesAFileAnotherHolderHasOpenAsItWas) {
    TempDir dir;
    const auto file = dir.writeFile("tmp.ico", "in use");
    for (const int lockType : {F_RDLCK, F_WRLCK}) {
        ForeignLock holder(file, lockType);
        ASSERT_TRUE(holder.locked());
        const OpenedFile opened = openForSaving(file.native());
        EXPECT_FALSE(opened.ok());
        EXPECT_NE(opened.errorNumber, 0);
        EXPECT_EQ(contentsOf(file), "in use");
    }
}

TEST(FileAccessTest, SavingFailuresReportTheirErrno) {
    TempDir dir;
    const auto file = dir.path() / "tmp.ico";
    {
        ScopedFileFault fault([](FileOperation operation, std::string_view) {
            return operation == FileOperation::OpenForWriting ? EROFS : 0;
        });
        const OpenedFile opened = openForSaving(file.native());
        EXPECT_FALSE(opened.ok());
        EXPECT_EQ(opened.errorNumber, EROFS);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    EXPECT_EQ(openForSaving((dir.path() / "no" / "tmp.ico").native()).errorNumber, ENOENT);

    OpenedFile opened = openForSaving(file.native());
    ASSERT_TRUE(opened.ok());
    ScopedFileFault fault([&](FileOperation operation, std::string_view path) {
        return operation == FileOperation::Write && path == file.native() ? ENOSPC : 0;
    });
    const WriteResult written = writeAll(opened.handle, bytesOf("icon"));
    EXPECT_EQ(written.bytesWritten, 0u);
    EXPECT_EQ(written.errorNumber, ENOSPC);
}

TEST(FileAccessTest, SavingRefusesWhatIsNoRegularFile) {
    TempDir dir;
    const auto fifo = dir.path() / "fifo.ico";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const auto linkToDevice = dir.path() / "null.ico";
    std::filesystem::create_symlink("/dev/null", linkToDevice);
    const auto directory = dir.makeDirectory("folder.ico");
    struct Case {
        std::filesystem::path target;
        int errorNumber;
    };
    for (const Case& c : {Case{fifo, EINVAL}, Case{linkToDevice, EINVAL}, Case{"/dev/null", EINVAL},
                          Case{directory, EISDIR}}) {
        const OpenedFile opened = openForSaving(c.target.native());
        EXPECT_FALSE(opened.ok()) << c.target;
        EXPECT_EQ(opened.errorNumber, c.errorNumber) << c.target;
    }
}

// A file size limit stops a write part of the way, as a full disk would.
TEST(FileAccessTest, AWriteStoppedPartOfTheWayReportsWhatItTook) {
    TempDir dir;
    OpenedFile opened = openForSaving((dir.path() / "tmp.ico").native());
    ASSERT_TRUE(opened.ok());
    const WriteResult written = [&] {
        const ScopedFileSizeLimit limit(2);
        return writeAll(opened.handle, bytesOf("icon"));
    }();
    EXPECT_EQ(written.bytesWritten, 2u);
    EXPECT_EQ(written.errorNumber, EFBIG);
}

}  // namespace
}  // namespace quillbeck::platform
