#pragma once

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace quillbeck::testing {

// A file system with no room left, as a full disk is: a tmpfs of a few blocks mounted at a new
// folder, unmounted when the object goes, which fill() takes to its last block with a file of its
// own ("filler"). Mounting needs root; where it cannot mount, mounted() is false and whyNot() tells
// why, for the test to skip with.
class FullFileSystem {
public:
    static constexpr std::size_t kBytes = std::size_t{64} << 10;

    explicit FullFileSystem(const std::filesystem::path& mountPoint) : mountPoint_(mountPoint) {
        std::error_code error;
        std::filesystem::create_directory(mountPoint_, error);
        const std::string options = "size=" + std::to_string(kBytes) + ",mode=0755";
        if (error || ::mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            whyNot_ = "a tmpfs cannot be mounted here (not root?): " +
                      (error ? error.message() : std::string(std::strerror(errno)));
            return;
        }
        mounted_ = true;
    }
    ~FullFileSystem() {
        if (mounted_) {
            static_cast<void>(::umount2(mountPoint_.c_str(), MNT_DETACH));
        }
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    const std::filesystem::path& path() const { return mountPoint_; }

    // Takes every block still free; false where the file system did not end up full.
    bool fill() const {
        const int filler =
            ::open((mountPoint_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (filler < 0) {
            return false;
        }
        const std::array<char, 4096> block{};
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(filler);
        return full;
    }

private:
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
    std::string whyNot_;
};

}  // namespace quillbeck::testing
