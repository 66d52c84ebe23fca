// Errands on a stand-in mount that answers only when the test lets it: no file system is needed
// to hold a call for as long as a test wants.
#include "platform/files/Errands.h"
#include "platform/files/MountTable.h"
#include "support/TempDir.h"

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace quillbeck::platform {
namespace {

using namespace std::chrono_literals;

constexpr WaitLimits kQuick{100ms, 100ms};

// A call that returns only once the test opens the gate.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// An errand that asks the mount and is held at the gate; whether it was let ask.
int askHeld(const std::string& mount, const std::shared_ptr<Gate>& gate) {
    return runErrand(
        [mount, gate](Errand& errand) {
            if (errand.mayAskMount(mount)) {
                gate->wait();
                errand.answered();
            }
        },
        kQuick);
}

// Whether an errand may ask the mount now.
bool mayAskNow(const std::string& mount) {
    const Answer<bool> answer = askWithin<bool>(
        [mount](Errand& errand) {
            const bool may = errand.mayAskMount(mount);
            if (may) {
                errand.answered();
            }
            return may;
        },
        kQuick);
    return answer.result.value_or(false);
}

std::string standInMount() {
    return "/quillbeck-stand-in-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(ErrandsTest, AMountThatKeptAnErrandWaitingIsNotAskedAgainUntilThatErrandReturns) {
    const std::string mount = standInMount();
    const auto gate = std::make_shared<Gate>();

    EXPECT_EQ(askHeld(mount, gate), ETIMEDOUT);
    EXPECT_FALSE(mayAskNow(mount));
    EXPECT_FALSE(mayAskNow(mount)) << "asked again while the first errand still waits";
    EXPECT_TRUE(mayAskNow(mount + "-other"));

    gate->open();
    bool answering = false;
    for (int tries = 0; tries < 500 && !answering; ++tries) {
        std::this_thread::sleep_for(10ms);
        answering = mayAskNow(mount);
    }
    EXPECT_TRUE(answering) << "still known not to answer after its errand returned";
}

TEST(ErrandsTest, AResultComesBackOnlyWhileItsCallerWaits) {
    const auto gate = std::make_shared<Gate>();
    const Answer<int> late = askWithin<int>(
        [gate](Errand&) {
            gate->wait();
            return 1;
        },
        kQuick);
    EXPECT_EQ(late.errorNumber, ETIMEDOUT);
    EXPECT_FALSE(late.result.has_value());
    gate->open();

    const Answer<int> inTime = askWithin<int>([](Errand&) { return 2; }, kQuick);
    EXPECT_EQ(inTime.result, 2);
    EXPECT_EQ(inTime.errorNumber, 0);
}

TEST(ErrandsTest, WithoutAThreadNothingIsAskedAndTheCallerHearsWhy) {
    const ScopedNoErrandThreads noThreads;
    bool ran = false;
    EXPECT_EQ(runErrand([&ran](Errand&) { ran = true; }), EAGAIN);
    EXPECT_FALSE(ran);
}

TEST(ErrandsTest, TheWaitingThreadDoesItsOwnWorkMeanwhile) {
    int turns = 0;
    std::thread waiting([&turns] {
        waitForFilesAsErrands([&turns] { ++turns; });
        EXPECT_TRUE(waitsForFilesAsErrands());
        EXPECT_EQ(runErrand([](Errand&) { std::this_thread::sleep_for(200ms); }, WaitLimits{1s, 1s}), 0);
    });
    waiting.join();
    EXPECT_GT(turns, 1);
    EXPECT_FALSE(waitsForFilesAsErrands()) << "only the thread that asked waits so";
}

// A call through a link asks the file system the link leads to: that is the one it waits on.
TEST(ErrandsTest, TheMountAskedIsWhereThePathsLinksLead) {
    const testing::TempDir tree;
    std::filesystem::create_directory_symlink("/proc/self", tree.path() / "process");
    std::filesystem::create_directory(tree.path() / "here");

    const struct {
        std::filesystem::path path;
        std::string mount;
    } cases[] = {
        {tree.path() / "process" / "status", "/proc"},
        {tree.path() / "here" / ".." / "process", "/proc"},
        {tree.path() / "here" / "missing",
         mountPointHolding(std::filesystem::canonical(tree.path()).native())},
        {"/proc/../proc/self", "/proc"},
    };
    for (const auto& c : cases) {
        const Answer<std::string> asked = askWithin<std::string>([path = c.path](Errand& errand) {
            const bool may = errand.mayAsk(path.native());
            errand.answered();
            return may ? errand.mountAsked() : std::string("(not asked)");
        });
        EXPECT_EQ(asked.result, c.mount) << c.path;
    }
}

}  // namespace
}  // namespace quillbeck::platform
