#pragma once

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillbeck::testing {

// An output path that a thread swaps between a regular file and a FIFO while a program runs, as
// someone racing the program's look at the path against its opening would. The two are swapped in
// one step (RENAME_EXCHANGE), so the path always names one of them. A reader waits on the FIFO, so
// that a writer opening it would not block and could write; the FIFO tells whether any writer
// ever opened it (a reader sees a hang-up once one came and went) and the file is reached through
// a handle of the test's own, whatever its name by then.
class SwappedOutput {
public:
    SwappedOutput(const std::filesystem::path& folder, std::string_view name)
        : path_(folder / name), other_(folder / (std::string(name) + ".swap")) {
        file_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ready_ = file_ >= 0 && ::mkfifo(other_.c_str(), 0644) == 0 &&
                 (fifo_ = ::open(other_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) >= 0;
    }
    ~SwappedOutput() {
        stopSwapping();
        ::close(file_);
        ::close(fifo_);
    }
    SwappedOutput(const SwappedOutput&) = delete;
    SwappedOutput& operator=(const SwappedOutput&) = delete;

    bool ready() const { return ready_; }
    const std::filesystem::path& path() const { return path_; }

    // The file holds `bytes` again, whatever its name.
    [[nodiscard]] bool reset(std::string_view bytes) const {
        return ::ftruncate(file_, 0) == 0 &&
               ::pwrite(file_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    }

    std::string fileBytes() const {
        struct stat status = {};
        std::string bytes;
        if (::fstat(file_, &status) == 0) {
            bytes.resize(static_cast<std::size_t>(status.st_size));
            bytes.resize(static_cast<std::size_t>(
                std::max<ssize_t>(0, ::pread(file_, bytes.data(), bytes.size(), 0))));
        }
        return bytes;
    }

    // Whether a writer ever opened the FIFO, or wrote to it.
    bool fifoWasOpened() const {
        pollfd waiting{fifo_, POLLIN, 0};
        return ::poll(&waiting, 1, 0) != 0;
    }

    void startSwapping() {
        swapping_ = true;
        swapper_ = std::thread([this] {
            while (swapping_) {
                static_cast<void>(
                    ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, other_.c_str(), RENAME_EXCHANGE));
            }
        });
    }
    void stopSwapping() {
        swapping_ = false;
        if (swapper_.joinable()) {
            swapper_.join();
        }
    }

private:
    std::filesystem::path path_;
    std::filesystem::path other_;
    int file_ = -1;
    int fifo_ = -1;
    bool ready_ = false;
    std::atomic<bool> swapping_ = false;
    std::thread swapper_;
};

// A program run again and again on an output swapped with a FIFO while it runs, each time from an
// output holding `before`: each run either writes `whole` into the file and says nothing, or
// refuses the FIFO with exit code 1 and the line `refused`, leaving the file as it was; no run
// ever opens the FIFO. `run` runs the program once and gives its exitCode and stderrText.
template <typename Run>
void expectSwappedOutputNeverOpenedAsAFifo(SwappedOutput& output, std::string_view before,
                                           const std::string& whole, const std::string& refused, Run run) {
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(output.reset(before));
        output.startSwapping();
        const auto ran = run();
        output.stopSwapping();
        if (ran.exitCode == 0) {
            EXPECT_EQ(ran.stderrText, "");
            EXPECT_EQ(output.fileBytes(), whole);
        } else {
            EXPECT_EQ(ran.exitCode, 1);
            EXPECT_EQ(ran.stderrText, refused);
            EXPECT_EQ(output.fileBytes(), before);
        }
        ASSERT_FALSE(output.fifoWasOpened());
    }
}

}  // namespace quillbeck::testing
