// The window with a network share mounted whose server has gone away: an sshfs mount (a FUSE
// share typed fuse.sshfs) that answers no call at all. The window must come up all the same, and
// choosing the share, or starting on a file there, must end in the error report a folder that
// cannot be entered gives, not in a window that no longer answers. The share is mounted in a
// mount namespace of this test's own, so that nothing else on the machine meets it; it needs
// root, and is skipped elsewhere.
#include "Form1Fixture.h"
#include "main_window/StartPlace.h"
#include "platform/files/Directory.h"
#include "platform/files/InOutError.h"
#include "platform/files/SystemMounts.h"
#include "support/EscapedExceptions.h"
#include "support/FlakyShare.h"
#include "support/TempDir.h"

#include <QTest>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/mount.h>
#include <thread>

// A namespace of its own: test files are compiled together in batches.
namespace quillbeck::testing::dead_share {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Every call on the share sleeps this long: for as long as the test runs.
constexpr const char* kEveryCallHangs = "any:*:1:sleep=3600000";
// How long a step may take before the test gives up on it as hung; a guard against a test that
// never ends, not a bound on how fast anything is.
constexpr auto kHung = std::chrono::seconds(60);

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// `work` run on a thread of its own; its result, or none when it has not ended after `limit` (the
// thread is then left to end with the process).
template <typename Result>
std::optional<Result> endsWithin(std::function<Result()> work, std::chrono::seconds limit) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<Result> result;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, work = std::move(work)] {
        Result result = work();
        const std::lock_guard lock(outcome->mutex);
        outcome->result = std::move(result);
        outcome->ended.notify_one();
    }).detach();
    std::unique_lock lock(outcome->mutex);
    outcome->ended.wait_for(lock, limit, [&] { return outcome->result.has_value(); });
    return outcome->result;
}

class DeadShareTest : public ::testing::Test {
protected:
    void SetUp() override { serve({kEveryCallHangs}); }

    void serve(const std::vector<std::string>& rules) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            GTEST_SKIP() << "no mount namespace of the test's own here (not root?)";
        }
        source_ = root_.makeDirectory("source");
        share_ = root_.makeDirectory("share");
        std::ofstream(source_ / "app.ico") << "an icon";
        served_.emplace(source_, share_, rules, "sshfs");
        if (!served_->mounted()) {
            GTEST_SKIP() << "no FUSE share here: " << served_->whyNot();
        }
    }
    void TearDown() override {
        form_.reset();
        static_cast<void>(startDirectory_.returnTo());
        served_.reset();  // unmounted however the test ended
    }

    std::optional<std::size_t> shareDrive() const {
        const auto& drives = form_->DriveComboBox1->drives();
        for (std::size_t i = 0; i < drives.size(); ++i) {
            if (drives[i].mountPoint == share_.native()) {
                return i;
            }
        }
        return std::nullopt;
    }

    // Shows the window in the folder the test started in, and says how long that took.
    void showWindow() {
        const Clock::time_point start = Clock::now();
        form_ = readForm1();
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        std::cout << "[ timing   ] window built and shown with the dead share mounted: "
                  << millisecondsSince(start) << " ms\n";
    }

    TempDir root_;
    fs::path source_, share_;
    platform::CurrentDirectoryMark startDirectory_;
    ScopedEscapedExceptions escaped_;
    std::optional<FlakyShare> served_;
    std::unique_ptr<TForm1> form_;
};

TEST_F(DeadShareTest, TheDrivesAreListedWithTheShareAsANetworkDrive) {
    const auto drives = endsWithin<std::vector<platform::Drive>>(platform::mountedDrives, kHung);
    ASSERT_TRUE(drives.has_value()) << "listing the drives waits for the share";
    const auto share = std::find_if(drives->begin(), drives->end(), [&](const platform::Drive& drive) {
        return drive.mountPoint == share_.native();
    });
    ASSERT_NE(share, drives->end());
    EXPECT_EQ(share->kind, platform::DriveKind::Network);
    EXPECT_EQ(share->remoteName, "flaky_share");
}

TEST_F(DeadShareTest, ChoosingTheShareReportsItAndLeavesTheListsWhereTheyWere) {
    showWindow();
    const std::optional<std::size_t> drive = shareDrive();
    ASSERT_TRUE(drive.has_value()) << "the share is not among the drives";
    const std::string shown = form_->FileListBox1->directory();

    const Clock::time_point start = Clock::now();
    form_->DriveComboBox1->chooseDrive(static_cast<int>(*drive));
    std::cout << "[ timing   ] choosing the dead share until its report: " << millisecondsSince(start)
              << " ms\n";

    EXPECT_EQ(escaped_.messages(), std::vector{platform::inOutErrorMessage(ETIMEDOUT)});
    EXPECT_EQ(form_->DirectoryListBox1->directory(), shown);
    EXPECT_EQ(form_->FileListBox1->directory(), shown);
    EXPECT_EQ(platform::currentDirectory(), shown);
}

TEST_F(DeadShareTest, StartedOnAFileOnTheShareReportsItAndStartsWhereItWasStarted) {
    const std::string started = platform::currentDirectory().value_or("");
    form_ = readForm1();
    openAtStart(*form_, (share_ / "sub" / "app.ico").native());
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));

    EXPECT_EQ(escaped_.messages(), std::vector{platform::inOutErrorMessage(ETIMEDOUT)});
    EXPECT_EQ(form_->FileListBox1->directory(), started);
}

// A share whose server went away between answering for the folder and listing it: the folder is
// entered, its listing gives up, and the report says so; the lists show the share, empty.
class ShareDyingWhileListedTest : public DeadShareTest {
protected:
    void SetUp() override { serve({"opendir:/:1:sleep=3600000"}); }
};

TEST_F(ShareDyingWhileListedTest, ChoosingTheShareReportsTheListingThatStopped) {
    showWindow();
    const std::optional<std::size_t> drive = shareDrive();
    ASSERT_TRUE(drive.has_value()) << "the share is not among the drives";

    const Clock::time_point start = Clock::now();
    form_->DriveComboBox1->chooseDrive(static_cast<int>(*drive));
    std::cout << "[ timing   ] choosing the share until its report: " << millisecondsSince(start) << " ms\n";

    EXPECT_EQ(escaped_.messages(), std::vector{platform::inOutErrorMessage(ETIMEDOUT)});
    EXPECT_EQ(form_->FileListBox1->directory(), share_.native());
    EXPECT_TRUE(form_->FileListBox1->items().empty());
}

}  // namespace
}  // namespace quillbeck::testing::dead_share
