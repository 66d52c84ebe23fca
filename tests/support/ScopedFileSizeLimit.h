#pragma once

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace quillbeck {

// Limits the size of files this process writes, as a full disk would stop a write part of the
// way, and ignores the signal the limit raises, so that the write fails with EFBIG instead. The
// limit and the signal's handler are put back when the scope ends, even after a failed check.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &before_), 0);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = before_;
        limited.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~ScopedFileSizeLimit() {
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &before_), 0);
        EXPECT_NE(std::signal(SIGXFSZ, previousHandler_), SIG_ERR);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    struct rlimit before_ = {};
    void (*previousHandler_)(int) = SIG_DFL;
};

}  // namespace quillbeck
