#pragma once

#include "support/EscapedExceptions.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace quillbeck::testing {

// The controls change the process's current directory; every test leaves it where it was,
// and catches what the controls hand to the application's error handling.
class BrowsingTest : public ::testing::Test {
protected:
    ~BrowsingTest() override { EXPECT_EQ(::chdir(start_.c_str()), 0); }

    static std::string cwd() { return std::filesystem::current_path().native(); }

    static void makeFifo(const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }

    static void makeSocket(const std::filesystem::path& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.native().size(), sizeof address.sun_path);
        path.native().copy(address.sun_path, path.native().size());
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }

    ScopedEscapedExceptions escaped;
    // Messages of the failures the controls reported, in order.
    std::vector<std::string>& reported = escaped.messages();
    TempDir tree;

private:
    std::string start_ = cwd();
};

}  // namespace quillbeck::testing
