#include "command_line/TimeLimit.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string_view>
#include <unistd.h>

namespace quillbeck {
namespace {

using namespace quillbeck::testing;

// Sleeps until `duration` has passed, whatever signals arrive meanwhile.
void sleepFor(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        const timespec slice{0, 10'000'000};
        ::nanosleep(&slice, nullptr);
    }
}

void writeAt(int descriptor, std::string_view bytes, off_t offset) {
    ASSERT_EQ(::pwrite(descriptor, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
}

// The limit reached while an output is written whole waits for the writing: the output is then
// whole, and the run ends as the writing does, not with the limit's line.
TEST(TimeLimitTest, AStopWaitsForAnOutputBeingWrittenWhole) {
    const TempDir dir;
    const auto path = dir.writeFile("out.ico", "an icon from before");
    EXPECT_EXIT(
        {
            armRunTimeLimit(1, "quillbeck-extract", "slow.exe", 1);
            const int output = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            {
                const OutputWrittenWhole whole;
                writeAt(output, "a new icon", 0);
                sleepFor(std::chrono::milliseconds(1500));
                writeAt(output, ", whole", 10);
                if (::ftruncate(output, 17) != 0) {
                    std::_Exit(2);
                }
                disarmRunTimeLimit();
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(contentsOf(path), "a new icon, whole");
}

// A confined run cannot take its alarm back: one that arrives once the run is over finds it so,
// and the process ends as the run did, with the output it wrote left whole.
TEST(TimeLimitTest, AnAlarmAfterTheRunIsOverLeavesTheOutputAsItIs) {
    const TempDir dir;
    const auto path = dir.writeFile("out.png", "a whole thumbnail");
    EXPECT_EXIT(
        {
            armRunTimeLimit(1, "quillbeck-thumbnailer", "setup.exe", 1);
            const int output = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            const OutputAtTimeLimit watched(output);
            disarmRunTimeLimit();
            (void)::raise(SIGALRM);
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(contentsOf(path), "a whole thumbnail");
}

}  // namespace
}  // namespace quillbeck
