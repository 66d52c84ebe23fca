/*
 * Saves icons through TIcon::saveToFile and checks both what lands on disk and what is still there
 * when a save is refused or breaks off. Each test builds an icon in memory, hands it to a TIcon
 * and saves it into the fixture's temporary directory, under fixed screen facts. Failures come
 * from unusable icons, injected file faults, a foreign lock, a file size limit or a target that is
 * no regular file; the exception is checked first, then the disk. The last test has the external
 * icotool read the result.
 */
#include "icons/TIcon.h"
#include "platform/files/FileFaults.h"
#include "platform/graphics/ScreenFacts.h"
#include "platform/system/Exceptions.h"
#include "platform/text/Messages.h"
#include "support/ForeignLock.h"
#include "support/Raises.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TempDir.h"

#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillbeck {
namespace {

using testing::contentsOf;

using platform::Bgra;
using platform::Bitmap;
using platform::IconHandle;
using platform::Mask;

// The handle belongs to the caller. The tests here pass it straight to assignHandle, which takes
// it over, so none of them destroys it.
IconHandle iconOfSize(int size, Bgra color, bool monochrome = false) {
    return platform::createIcon({*Bitmap::create(size, size, color), *Mask::create(size, size), monochrome});
}

// Exception is a template argument, so a caller with a table of cases must choose the
// instantiation with a switch. The path is a parameter because some tests save to places other
// than target().
template <typename Exception>
void expectSaveFailure(TIcon& icon, const std::string& target, const std::string& expectedMessage) {
    EXPECT_THAT([&] { icon.saveToFile(target); }, testing::Raises<Exception>(expectedMessage));
}

class TIconSaveTest : public ::testing::Test {
protected:
    std::string target() const { return (dir_.path() / "tmp.ico").native(); }

    testing::TempDir dir_;
    platform::ScopedScreenFacts screen_{platform::Size{32, 32}, 32};
};

// A successful save also leaves the written bytes in the object as its file image, beside the
// handle it already held, so the two can be compared byte for byte.
TEST_F(TIconSaveTest, WritesOneSixteenColourImageAndKeepsItsBytes) {
    TIcon icon;
    icon.assignHandle(iconOfSize(32, Bgra{0, 0, 255, 0}));
    icon.saveToFile(target());
    const std::string written = contentsOf(target());
    // 6 bytes of header, 16 of directory entry, 40 of bitmap header, 64 of palette (16 x 4), 512
    // of pixels (32 x 32 at half a byte) and 128 of mask (32 x 32 bits): 766.
    ASSERT_EQ(written.size(), 766u);
    ASSERT_TRUE(icon.fileImage());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(icon.fileImage()->data()), icon.fileImage()->size()),
              written);
    EXPECT_EQ(icon.width(), 32);
    EXPECT_NE(icon.heldHandle(), platform::kNoIcon);

    // Read back by our own loader: one image of the saved size.
    TIcon loaded;
    loaded.loadFromFile(target());
    // handle() has to come before the sizes: it decodes the file, and until then width() would
    // give the screen's 32 whatever was saved.
    EXPECT_NE(loaded.handle(), platform::kNoIcon);
    EXPECT_EQ(loaded.width(), 32);
    EXPECT_EQ(loaded.height(), 32);
}

TEST_F(TIconSaveTest, ASecondSaveReplacesALongerFileWhole) {
    dir_.writeFile("tmp.ico", std::string(5000, 'x'));
    TIcon icon;
    icon.assignHandle(iconOfSize(16, platform::kWhite));
    icon.saveToFile(target());
    // 6 + 16 + 40 + 64, then 128 bytes of pixels and 64 of mask, whose 2-byte rows are padded to
    // 4: 318. Any of the 5000 old bytes left behind would make the file longer.
    EXPECT_EQ(contentsOf(target()).size(), 318u);
}

TEST_F(TIconSaveTest, FailuresRaiseTheirMessagesAndLeaveAnEarlierFileAlone) {
    // Stands for the exception type, which a table can't hold as a value; the switch in the loop
    // turns it back into a template argument.
    enum class Raised { InvalidGraphic, CreateError, WriteError };
    struct Case {
        const char* name;
        std::function<IconHandle()> icon;
        // A factory rather than a fault, so that the fault starts only after the loop has written
        // the earlier file, and ends with its own case.
        std::function<std::unique_ptr<platform::ScopedFileFault>()> fault;
        Raised raised;
        std::string expected;
        bool earlierFileSurvives;
    };
    auto deny = [](platform::FileOperation operation, int error) {
        // Both lambdas copy operation and error, since deny's parameters are gone by the time the
        // loop calls the factory.
        return [operation, error] {
            return std::make_unique<platform::ScopedFileFault>(
                [operation, error](platform::FileOperation op, std::string_view) {
                    return op == operation ? error : 0;
                });
        };
    };
    // The null pointer gives the fault-free cases the same return type as deny's factories.
    auto noFault = [] { return std::unique_ptr<platform::ScopedFileFault>(); };
    const std::string createMessage = messages::withPath(messages::kCannotCreateFile, target());
    const Case cases[] = {
        {"no icon", [] { return platform::kNoIcon; }, noFault, Raised::InvalidGraphic,
         messages::localText(messages::kInvalidIcon), true},
        {"monochrome icon", [] { return iconOfSize(32, platform::kWhite, true); }, noFault,
         Raised::InvalidGraphic, messages::localText(messages::kInvalidBitmap), true},
        {"no right to write", [] { return iconOfSize(32, platform::kWhite); },
         deny(platform::FileOperation::OpenForWriting, EACCES), Raised::CreateError, createMessage, true},
        {"disk full", [] { return iconOfSize(32, platform::kWhite); },
         deny(platform::FileOperation::Write, ENOSPC), Raised::WriteError,
         messages::localText(messages::kStreamWriteError), true},
    };
    for (const auto& c : cases) {
        dir_.writeFile("tmp.ico", "earlier");
        TIcon icon;
        icon.assignHandle(c.icon());
        // Kept in a variable so that the fault lasts through the save. It is still active when the
        // file is read back, which is harmless because it answers only for opening to write or for
        // writing.
        const auto fault = c.fault();
        switch (c.raised) {
            case Raised::InvalidGraphic:
                expectSaveFailure<EInvalidGraphic>(icon, target(), c.expected);
                break;
            case Raised::CreateError:
                expectSaveFailure<EFCreateError>(icon, target(), c.expected);
                break;
            case Raised::WriteError:
                expectSaveFailure<EWriteError>(icon, target(), c.expected);
                break;
        }
        EXPECT_EQ(contentsOf(target()) == "earlier", c.earlierFileSurvives) << c.name;
    }
}

TEST_F(TIconSaveTest, AFileHeldOpenByAnotherProgramIsNotTouched) {
    dir_.writeFile("tmp.ico", "held");
    // A read lock is enough to refuse the save. It must outlive the call, so it stays in scope to
    // the end of the test.
    const testing::ForeignLock other(target(), F_RDLCK);
    ASSERT_TRUE(other.locked());

    TIcon icon;
    icon.assignHandle(iconOfSize(32, platform::kWhite));
    expectSaveFailure<EFCreateError>(icon, target(),
                                     messages::withPath(messages::kCannotCreateFile, target()));
    EXPECT_EQ(contentsOf(target()), "held");
}

// A FIFO, a device or a socket, or a link to one, is a system file and never a place to save to.
TEST_F(TIconSaveTest, ATargetThatIsNoRegularFileIsNotWrittenInto) {
    const auto fifo = dir_.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The FIFO's reader, there before the save; it must get nothing.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets the open return though nobody writes yet, and keeps the reads in the loop
    // from waiting: they give 0 without a writer, or -1 if one is there but has sent nothing.
    ASSERT_GE(reader, 0);
    const auto socketPath = dir_.path() / "socket";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that at least one zero of the cleared address remains after the copied
    // path and ends it.
    ASSERT_LT(socketPath.native().size(), sizeof(address.sun_path));
    std::copy(socketPath.native().begin(), socketPath.native().end(), address.sun_path);
    // Binding creates the socket's file in the directory, which is all the save needs to meet;
    // nothing has to listen on it.
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);

    struct Case {
        const char* name;
        std::filesystem::path linkTo;
    };
    // The devices tell a refusal from a failed write: /dev/null would swallow the bytes without
    // complaint, and /dev/full would fail only on writing, giving a write error where a create
    // error is expected.
    const Case cases[] = {{"a FIFO", fifo},
                          {"a device", "/dev/null"},
                          {"a socket", socketPath},
                          {"a full device", "/dev/full"}};
    for (const bool throughLink : {false, true}) {
        for (const Case& c : cases) {
            const std::string label = std::string(c.name) + (throughLink ? " through a link" : "");
            std::filesystem::path saveTo = c.linkTo;
            if (throughLink) {
                saveTo = dir_.path() / "tmp.ico";
                // Removes the link of the previous case, not what it leads to, because
                // create_symlink fails on a name already taken. In the first round there is
                // nothing to remove.
                std::filesystem::remove(saveTo);
                std::filesystem::create_symlink(c.linkTo, saveTo);
            }
            TIcon icon;
            icon.assignHandle(iconOfSize(32, platform::kWhite));
            SCOPED_TRACE(label);
            expectSaveFailure<EFCreateError>(
                icon, saveTo.native(), messages::withPath(messages::kCannotCreateFile, saveTo.native()));
            std::byte got[16];
            // Asked after every case, not just the FIFO's, so stray bytes are reported under the
            // label of the save that sent them.
            EXPECT_LE(read(reader, got, sizeof(got)), 0) << label << ": the FIFO's reader got bytes";
        }
    }
    close(listener);
    close(reader);
}

// A save stopped part of the way by a file size limit, as it would be by a full disk, leaves
// what was there before: no file, or the earlier one whole; and nothing beside it.
TEST_F(TIconSaveTest, AWriteThatStopsGivesTheWriteErrorAndLeavesWhatWasThere) {
    // The round without an earlier file must come first, as both share one directory and the
    // second leaves tmp.ico in it.
    for (const bool earlier : {false, true}) {
        if (earlier) {
            dir_.writeFile("tmp.ico", "earlier");
        }
        TIcon icon;
        icon.assignHandle(iconOfSize(32, platform::kWhite));
        {
            // 100 bytes is less than the 766 this icon takes, so the write can start but not
            // finish. The inner block lifts the limit before the disk is examined.
            const ScopedFileSizeLimit limit(100);
            expectSaveFailure<EWriteError>(icon, target(), messages::localText(messages::kStreamWriteError));
        }
        EXPECT_EQ(std::filesystem::exists(target()), earlier);
        EXPECT_EQ(contentsOf(target()), earlier ? "earlier" : "");
        // Counts directory entries, so a temporary file left by the broken save would be noticed
        // too.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), earlier ? 1 : 0);
    }
}

TEST_F(TIconSaveTest, IcotoolListsOneFourBitImage) {
    TIcon icon;
    icon.assignHandle(iconOfSize(32, Bgra{0, 128, 0, 0}));
    icon.saveToFile(target());
    // Run without a shell, so that the file's name is passed as it is.
    QProcess icotool;
    icotool.start("icotool", {"-l", QString::fromStdString(target())});
    // A program that can't be started skips the test; once it runs, a crash, a non-zero exit code
    // or a wrong listing fails it.
    if (!icotool.waitForStarted()) {
        GTEST_SKIP() << "icotool is not installed";
    }
    ASSERT_TRUE(icotool.waitForFinished());
    ASSERT_EQ(icotool.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(icotool.exitCode(), 0);
    const std::string text = icotool.readAllStandardOutput().toStdString();
    EXPECT_NE(text.find("--width=32 --height=32 --bit-depth=4"), std::string::npos) << text;
    // One line is listed for each image, so a single newline means a single image.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

}  // namespace
}  // namespace quillbeck
