/*
 * Tests entering, reporting and listing directories. Failures come about in two ways: a
 * ScopedFileFault makes a chosen operation on a chosen path report an errno, and the real file
 * system supplies those it can easily be made to give. One table of errno values with their codes
 * and messages checks both the exception that changeDirectory raises and the functions that
 * compute code and message directly. Listing differs from entering in that it reports failure as
 * an empty optional. The working directory belongs to the whole process, so the fixture notes it
 * at the start and returns to it.
 */
#include "platform/files/Directory.h"
#include "platform/files/FileFaults.h"
#include "platform/files/InOutError.h"
#include "platform/system/Exceptions.h"
#include "support/Raises.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quillbeck::platform {
namespace {

using quillbeck::testing::Raises;
using quillbeck::testing::TempDir;

// Changing directory is what these tests do; each one leaves the process where it found it.
class DirectoryTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the process has left the tree by the time tree_
    // goes.
    void TearDown() override { ASSERT_EQ(::chdir(start_.c_str()), 0); }

    std::string start_ = std::filesystem::current_path().native();
    TempDir tree_;
};

// errnoValue goes in; code and message must come out. Different errnos can share a code, as EMFILE
// and ENFILE share 4, and the code alone does not settle the message: EACCES and EIO both give 5,
// but just one of them reads as a denial.
struct FailureCase {
    const char* name;
    int errnoValue;
    int code;
    std::string message;
};

// Each errno the system can give for a failed change of directory, and what the user reads.
const std::vector<FailureCase>& failureTable() {
    // Static, so the returned reference stays valid after the call.
    static const std::vector<FailureCase> cases = {
        {"no such file", ENOENT, 2, "ファイルが見つかりません"},
        {"not a directory", ENOTDIR, 3, "不正なファイル名です"},
        {"too many open files", EMFILE, 4, "オープンしたファイルが多すぎます"},
        {"file table full", ENFILE, 4, "オープンしたファイルが多すぎます"},
        {"access", EACCES, 5, "ファイルへのアクセスが拒否されました"},
        {"permission", EPERM, 5, "ファイルへのアクセスが拒否されました"},
        {"no medium", ENOMEDIUM, 21, "I/O エラー (21)"},
        {"I/O error has errno 5 but is no denial", EIO, 5, "I/O エラー (5)"},
        {"loop", ELOOP, ELOOP, "I/O エラー (" + std::to_string(ELOOP) + ")"},
        // errno values equal to the codes that read "end of file", "disk full", "not a number"
        {"errno 100", 100, 100, "I/O エラー (100)"},
        {"errno 101", 101, 101, "I/O エラー (101)"},
        {"errno 106", 106, 106, "I/O エラー (106)"},
    };
    return cases;
}

TEST_F(DirectoryTest, EnteringGivesTheDirectoryAsTheSystemReportsIt) {
    const auto target = tree_.makeDirectory("real");
    std::filesystem::create_directory_symlink(target, tree_.path() / "link");
    // Resolved first, because the temporary directory may itself lie behind a link.
    const std::string physical = std::filesystem::canonical(target).native();

    EXPECT_EQ(changeDirectory((tree_.path() / "link").native()), physical);
    EXPECT_EQ(currentDirectory(), physical);
    // Goes up from the directory and back down into it; the answer drops the detour and the
    // trailing slash.
    EXPECT_EQ(changeDirectory(physical + "/./../real/"), physical);
}

TEST_F(DirectoryTest, EveryFailureRaisesInOutErrorAndStaysWhereItWas) {
    const std::string before = *currentDirectory();
    const std::string target = tree_.makeDirectory("target").native();
    for (const FailureCase& c : failureTable()) {
        // A result of 0 means no fault. The target exists and can be entered, so the exception
        // comes from the injected errno alone.
        ScopedFileFault fault([&](FileOperation operation, std::string_view path) {
            return operation == FileOperation::ChangeDirectory && path == target ? c.errnoValue : 0;
        });
        EXPECT_THAT([&] { changeDirectory(target); },
                    Raises<EInOutError>(c.message, ::testing::Property(&EInOutError::errorCode, c.code)))
            << c.name;
        EXPECT_EQ(currentDirectory(), before) << c.name;
    }
}

TEST_F(DirectoryTest, RealFailuresOfTheSystem) {
    tree_.writeFile("file", "x");
    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    // In the last row a C string would end at the NUL and name the tree itself, which exists. The
    // path must be refused whole, not entered as far as the NUL. The explicit length of 2 keeps
    // the NUL in the string.
    const Case cases[] = {
        {"missing", (tree_.path() / "missing").native(), "ファイルが見つかりません"},
        {"a file on the way", (tree_.path() / "file" / "below").native(), "不正なファイル名です"},
        {"a file", (tree_.path() / "file").native(), "不正なファイル名です"},
        {"empty", "", "ファイルが見つかりません"},
        {"NUL inside", tree_.bytes() + std::string("\0x", 2), "ファイルが見つかりません"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT([&] { changeDirectory(c.path); }, Raises<EInOutError>(c.message)) << c.name;
    }
}

TEST_F(DirectoryTest, RealDenialWhenNotRoot) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions deny nothing to root; the fault seam covers denial";
    }
    const auto locked = tree_.makeDirectory("locked");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    EXPECT_THAT([&] { changeDirectory(locked.native()); },
                Raises<EInOutError>("ファイルへのアクセスが拒否されました"));
    // The same denial that raises when entering gives an empty optional when listing.
    EXPECT_EQ(listDirectory(locked.native(), EntryKind::File), std::nullopt);
}

TEST_F(DirectoryTest, ADirectoryThatCannotBeListedGivesNothing) {
    const std::string path = tree_.makeDirectory("unlistable").native();
    tree_.writeFile("unlistable/a", "");
    // Tied to one path, so the parent can still be listed below while the fault is in force.
    ScopedFileFault fault([&](FileOperation operation, std::string_view faulted) {
        return operation == FileOperation::ListDirectory && faulted == path ? EACCES : 0;
    });
    EXPECT_EQ(listDirectory(path, EntryKind::File), std::nullopt);
    EXPECT_EQ(listDirectory((tree_.path() / "missing").native(), EntryKind::File), std::nullopt);
    // Entries come back as bare names, without the path of the folder.
    EXPECT_EQ(listDirectory(tree_.bytes(), EntryKind::Directory), std::vector<std::string>{"unlistable"});
}

// The two lists list one folder one after the other, and it is read once for both; a folder that
// has changed in between is read again.
TEST_F(DirectoryTest, AFolderIsListedAsItIsWhenEachListAsksForIt) {
    tree_.makeDirectory("first");
    tree_.writeFile("a.ico", "");
    const std::string path = tree_.bytes();

    EXPECT_EQ(listDirectory(path, EntryKind::File), std::vector<std::string>{"a.ico"});
    EXPECT_EQ(listDirectory(path, EntryKind::Directory), std::vector<std::string>{"first"});

    EXPECT_EQ(listDirectory(path, EntryKind::File), std::vector<std::string>{"a.ico"});
    // Made between the two lists, so what was read for the files is out of date by the time the
    // directories are asked for.
    tree_.makeDirectory("second");
    // A failed listing turns into an empty one here, which then fails the comparison instead of
    // throwing.
    auto directories = listDirectory(path, EntryKind::Directory).value_or(std::vector<std::string>{});
    // The file system promises no order for its entries.
    std::sort(directories.begin(), directories.end());
    EXPECT_EQ(directories, (std::vector<std::string>{"first", "second"}));
}

TEST(InOutErrorTest, MessagesComeFromTheErrnoValue) {
    // No directory and no fault are involved: the table goes straight to the two functions, so a
    // failure here separates a wrong mapping from a wrong changeDirectory.
    for (const FailureCase& c : failureTable()) {
        EXPECT_EQ(inOutErrorMessage(c.errnoValue), c.message) << c.name;
        EXPECT_EQ(inOutErrorCode(c.errnoValue), c.code) << c.name;
    }
}

}  // namespace
}  // namespace quillbeck::platform
