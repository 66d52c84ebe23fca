/*
 * Tests reading small files whole, reading ranges, saving and plain writing, on real files in a
 * temporary directory. Results are compared by kind of failure and by the errno behind it. Some
 * failures are injected with a ScopedFileFault, which makes a chosen operation report an errno
 * while it is in scope; others are real, such as a lock held by another holder, a FIFO, a loop of
 * links or a file size limit. The saving tests also look at what is left on disk: the old content,
 * the links and the number of entries in the directory.
 */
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

// Reads without the code under test, so a fault or a mistake there cannot colour the check. A
// missing file and an empty one both give an empty string.
std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A view, not a copy: the text has to outlive the span. The callers here pass literals, which do.
std::span<const std::byte> bytesOf(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// Larger than every small file the tests read.
constexpr std::size_t kSmallFileLimit = 1024;

TEST(FileAccessTest, ReadsASmallFileAndReleasesIt) {
    TempDir dir;
    // The length is given because the content starts with a NUL, where a C string would end. Four
    // bytes and the five letters make 9.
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
    // The limit is inclusive: a file of exactly 9000 bytes passes a limit of 9000.
    for (const std::size_t limit : {text.size(), text.size() + 1, std::size_t{10000}}) {
        const SmallFile small = readSmallFile(file.native(), limit);
        ASSERT_TRUE(small.ok()) << limit;
        EXPECT_EQ(small.text(), text) << limit;
    }
    // One byte too few is enough to refuse. Nothing is returned then, so a caller cannot mistake a
    // cut-off text for the whole.
    for (const std::size_t limit : {std::size_t{0}, std::size_t{4096}, text.size() - 1}) {
        const SmallFile small = readSmallFile(file.native(), limit);
        EXPECT_EQ(small.failure, ReadFailure::TooLarge) << limit;
        EXPECT_TRUE(small.bytes.empty()) << limit;
    }
    // Files under /proc state no size; what counts is what they hold.
    const SmallFile status = readSmallFile("/proc/self/status", kSmallFileLimit * 64);
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(status.text().starts_with("Name:"));
    // This device never ends, so only the limit can stop the reading.
    EXPECT_EQ(readSmallFile("/dev/zero", kSmallFileLimit).failure, ReadFailure::TooLarge);
}

TEST(FileAccessTest, ReadingFailsToOpenWhatItCannotOpen) {
    TempDir dir;
    const auto file = dir.writeFile("icon.ico", "123456");
    const auto subdirectory = dir.makeDirectory("folder.ico");
    // A fault of 0 leaves the failure to the file system; the last row names a readable file and
    // needs the injected one.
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
        // On Linux a plain open of a directory for reading succeeds and only the read gives
        // EISDIR, yet it has to be reported as a failure to open.
        EXPECT_EQ(whole.failure, ReadFailure::Open) << c.name;
        EXPECT_EQ(whole.errorNumber, c.expectedErrno) << c.name;
    }
}

TEST(FileAccessTest, AnotherHolderWritingKeepsLoadingOutButReadersShare) {
    TempDir dir;
    const auto file = dir.writeFile("icon.ico", "123456");
    {
        // The block ends this lock before the next one is taken; a write lock still held would
        // keep the read lock out.
        ForeignLock writer(file, F_WRLCK);
        ASSERT_TRUE(writer.locked());
        EXPECT_FALSE(openForLoading(file.native()).ok());
    }
    ForeignLock reader(file, F_RDLCK);
    ASSERT_TRUE(reader.locked());
    // Read locks can be shared, so a reader elsewhere does not stop loading.
    EXPECT_TRUE(openForLoading(file.native()).ok());
}

TEST(FileAccessTest, AFailingReadIsAShortRead) {
    TempDir dir;
    const auto file = dir.writeFile("icon.ico", "123456");
    // Only reads fail, so the file opens normally and the failure must be told apart from one of
    // opening.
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
    // Opening a FIFO for reading normally blocks until a writer comes, which would hang the test.
    // Without a writer a read that does not block finds the end at once, hence success with no
    // bytes.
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
    // An empty range may start at the end, 10, but not beyond it, at 11.
    EXPECT_TRUE(readAt(opened.handle, 10, 0));
    // 7 + 4 is 11, one past the end. The whole range is refused, not shortened to the three bytes
    // that are there.
    EXPECT_FALSE(readAt(opened.handle, 7, 4));
    EXPECT_FALSE(readAt(opened.handle, 11, 0));
    // The offset plus 2 wraps to 1, which would look like a range inside the file.
    EXPECT_FALSE(readAt(opened.handle, ~std::uint64_t{0}, 2));
}

// A range checked against the size the file had: a file that has shrunk since gives nothing
// where it now ends, and no read is sized beyond what the file had.
TEST(FileAccessTest, ReadAtWithinKeepsToTheSizeTheFileHad) {
    TempDir dir;
    const auto file = dir.writeFile("program.exe", "0123456789");
    OpenedFile opened = openForReading(file.native());
    ASSERT_TRUE(opened.ok());
    // The last argument is the size the file had when it was measured, here 10.
    const auto middle = readAtWithin(opened.handle, 3, 4, 10);
    ASSERT_TRUE(middle);
    EXPECT_EQ(std::to_integer<char>((*middle)[0]), '3');
    EXPECT_FALSE(readAtWithin(opened.handle, 7, 4, 10));
    // With a 64-bit size, 2 plus this length wraps to 1. It has to be refused by comparing without
    // the sum, before a buffer of that length is asked for.
    EXPECT_FALSE(readAtWithin(opened.handle, 2, ~std::size_t{0}, 10));
    // Shortens the file by its name while the handle stays open on it, as another program could.
    ASSERT_EQ(::truncate(file.c_str(), 5), 0);
    // 3 + 4 is 7, within the stated 10, but only two bytes are left from offset 3. The next range
    // ends exactly at 5 and still succeeds.
    EXPECT_FALSE(readAtWithin(opened.handle, 3, 4, 10)) << "the file now ends at 5";
    EXPECT_TRUE(readAtWithin(opened.handle, 1, 4, 10));
}

// A file opened for writing as a test's own program would, for the writes under test.
FileHandle openedForWriting(const std::filesystem::path& path) {
    // The handle carries the path as well, which is what lets a write fault be matched against it
    // later. If the open fails, the callers notice through isOpen().
    return FileHandle(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), path.native());
}

TEST(FileAccessTest, SavingCreatesOrReplacesAndWritesEverything) {
    TempDir dir;
    // Longer than what is saved over it, so any remainder of the old content would show.
    const auto existing = dir.writeFile("tmp.ico", "an older and longer content");
    const auto missing = dir.path() / "new.ico";
    for (const auto& target : {existing, missing}) {
        const SaveResult saved = saveWhole(target.native(), bytesOf("icon"));
        EXPECT_TRUE(saved.ok()) << target << ": " << saved.errorNumber;
        EXPECT_EQ(contentsOf(target), "icon") << target;
    }
    // The mask can only be read by setting it, so it is set to 0 for a moment and put back.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat status = {};
    ASSERT_EQ(stat(missing.c_str(), &status), 0);
    // A new file gets 0644 less the mask: 022 leaves 0644, 077 leaves 0600.
    EXPECT_EQ(status.st_mode & 0777, 0644 & ~mask);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "no file left beside";
}

TEST(FileAccessTest, SavingLeavesAFileAnotherHolderHasOpenAsItWas) {
    TempDir dir;
    const auto file = dir.writeFile("tmp.ico", "in use");
    // Stricter than loading: even a holder with a mere read lock keeps the save out.
    for (const int lockType : {F_RDLCK, F_WRLCK}) {
        ForeignLock holder(file, lockType);
        ASSERT_TRUE(holder.locked());
        const SaveResult saved = saveWhole(file.native(), bytesOf("icon"));
        EXPECT_EQ(saved.failure, SaveFailure::Open);
        // Some errno must be given; the test does not settle which.
        EXPECT_NE(saved.errorNumber, 0);
        // Shows that the file was not emptied before the save found out that it may not have it.
        EXPECT_EQ(contentsOf(file), "in use");
    }
}

TEST(FileAccessTest, SavingFailuresReportTheirErrno) {
    TempDir dir;
    const auto file = dir.path() / "tmp.ico";
    {
        // The block ends this fault before the following saves, which need to get further than
        // opening.
        ScopedFileFault fault([](FileOperation operation, std::string_view) {
            return operation == FileOperation::OpenForWriting ? EROFS : 0;
        });
        const SaveResult saved = saveWhole(file.native(), bytesOf("icon"));
        EXPECT_EQ(saved.failure, SaveFailure::Open);
        EXPECT_EQ(saved.errorNumber, EROFS);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // Missing folders are not created on the way.
    EXPECT_EQ(saveWhole((dir.path() / "no" / "tmp.ico").native(), bytesOf("icon")).errorNumber, ENOENT);

    // A file the save made and could not fill is not left behind.
    ScopedFileFault fault([&](FileOperation operation, std::string_view path) {
        return operation == FileOperation::Write && path == file.native() ? ENOSPC : 0;
    });
    const SaveResult saved = saveWhole(file.native(), bytesOf("icon"));
    EXPECT_EQ(saved.failure, SaveFailure::Write);
    EXPECT_EQ(saved.errorNumber, ENOSPC);
    // Neither the target nor any helper file remains, after this save or the earlier ones.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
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
    // The link to the device shows that what counts is the file at the end of the link. Unlike the
    // other three, the directory gets the errno the system itself uses for writing to one.
    for (const Case& c : {Case{fifo, EINVAL}, Case{linkToDevice, EINVAL}, Case{"/dev/null", EINVAL},
                          Case{directory, EISDIR}}) {
        const SaveResult saved = saveWhole(c.target.native(), bytesOf("icon"));
        EXPECT_EQ(saved.failure, SaveFailure::Open) << c.target;
        EXPECT_EQ(saved.errorNumber, c.errorNumber) << c.target;
    }
    // A save that put a new file in place of the name would have replaced the FIFO or the link
    // with a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_symlink(linkToDevice));
}

// Every name that leads to the untouchable file is refused, and that file stays as it was;
// a link that leads elsewhere, or to nothing yet, is written through and stays a link.
TEST(FileAccessTest, SavingFollowsLinksAsTheKernelDoes) {
    TempDir dir;
    const auto kept = dir.writeFile("victim.exe", "a program");
    dir.writeFile("other.ico", "older");
    dir.makeDirectory("sub");
    // Points at the folder it lies in, so "s/" can be repeated at will and still lead to the same
    // files.
    std::filesystem::create_symlink(".", dir.path() / "s");
    std::filesystem::create_symlink(kept, dir.path() / "direct.ico");
    // There is no link to follow here: it is the same file under another name, so only comparing
    // identities can reveal it.
    std::filesystem::create_hard_link(kept, dir.path() / "second-name.ico");
    std::filesystem::create_symlink("direct.ico", dir.path() / "chained.ico");
    std::filesystem::create_symlink("s/s/s/victim.exe", dir.path() / "through-folders.ico");
    std::string deep;
    // Forty passes through s, plus too-deep.ico itself, make 41 links in one lookup; Linux gives
    // up after 40.
    for (int link = 0; link < 40; ++link) {
        deep += "s/";
    }
    std::filesystem::create_symlink(deep + "victim.exe", dir.path() / "too-deep.ico");
    std::filesystem::create_symlink("other.ico", dir.path() / "to-other.ico");
    std::filesystem::create_symlink("sub/new.ico", dir.path() / "to-nothing.ico");
    std::filesystem::create_symlink("loop.ico", dir.path() / "loop.ico");

    // Taken once, before the saves. It stands for the file and not for its name, so it matches
    // whichever path leads there.
    const auto untouchable = identityOf(kept.native());
    ASSERT_TRUE(untouchable);
    // An errorNumber of 0 beside Untouchable marks a refusal by the save's own rule, with no
    // system error behind it. In the refused rows written stays empty, which skips the checks on
    // new content.
    struct Case {
        const char* name;
        SaveFailure failure;
        int errorNumber;
        std::filesystem::path written;  // what then holds the new bytes
    };
    for (const Case& c : {
             Case{"victim.exe", SaveFailure::Untouchable, 0, {}},
             Case{"direct.ico", SaveFailure::Untouchable, 0, {}},
             Case{"second-name.ico", SaveFailure::Untouchable, 0, {}},
             Case{"chained.ico", SaveFailure::Untouchable, 0, {}},
             Case{"through-folders.ico", SaveFailure::Untouchable, 0, {}},
             // Past the kernel's own limit of links in one path, as every program finds it.
             Case{"too-deep.ico", SaveFailure::Open, ELOOP, {}},
             Case{"loop.ico", SaveFailure::Open, ELOOP, {}},
             Case{"to-other.ico", SaveFailure::None, 0, "other.ico"},
             Case{"to-nothing.ico", SaveFailure::None, 0, "sub/new.ico"},
         }) {
        const SaveResult saved = saveWhole((dir.path() / c.name).native(), bytesOf("icon"), untouchable);
        EXPECT_EQ(saved.failure, c.failure) << c.name;
        EXPECT_EQ(saved.errorNumber, c.errorNumber) << c.name;
        if (!c.written.empty()) {
            EXPECT_EQ(contentsOf(dir.path() / c.written), "icon") << c.name;
            EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / c.name)) << c.name;
        }
        // Checked after the successful saves too, in case one of them reached the wrong file.
        EXPECT_EQ(contentsOf(kept), "a program") << c.name;
    }
    // The two files, the folder and nine further names made above. The file created through
    // to-nothing.ico lies in sub and is not counted, as the iteration does not descend.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 12)
        << "no file left beside";
}

TEST(FileAccessTest, AWriteReportsTheErrnoThatStoppedIt) {
    TempDir dir;
    const auto file = dir.path() / "tmp.ico";
    const FileHandle opened = openedForWriting(file);
    ASSERT_TRUE(opened.isOpen());
    // Set only after the file is open, so that just the write is affected.
    ScopedFileFault fault([&](FileOperation operation, std::string_view path) {
        return operation == FileOperation::Write && path == file.native() ? ENOSPC : 0;
    });
    const WriteResult written = writeAll(opened, bytesOf("icon"));
    // The first write already fails, so no bytes are counted.
    EXPECT_EQ(written.bytesWritten, 0u);
    EXPECT_EQ(written.errorNumber, ENOSPC);
}

// A file size limit stops a write part of the way, as a full disk would.
TEST(FileAccessTest, AWriteStoppedPartOfTheWayReportsWhatItTook) {
    TempDir dir;
    const FileHandle opened = openedForWriting(dir.path() / "tmp.ico");
    ASSERT_TRUE(opened.isOpen());
    // Called on the spot, so the limit is lifted before the checks run; their own output may go to
    // a file as well.
    const WriteResult written = [&] {
        const ScopedFileSizeLimit limit(2);
        return writeAll(opened, bytesOf("icon"));
    }();
    // Two of the four bytes fit, "ic". The system reports that as a short write without an error,
    // and EFBIG comes only from trying to write the rest, so writeAll has to carry on after a
    // short write to learn the reason.
    EXPECT_EQ(written.bytesWritten, 2u);
    EXPECT_EQ(written.errorNumber, EFBIG);
}

}  // namespace
}  // namespace quillbeck::platform
