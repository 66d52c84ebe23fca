#include "thumbnailer/ThumbnailOutput.h"

#include "platform/files/FileAccess.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillbeck {

namespace {
// Not blocking: a FIFO without a reader is refused rather than waited for.
constexpr int kOutputFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
constexpr mode_t kNewFileMode = 0644;
}  // namespace

void leaveNoImage(const char* path) noexcept {
    const int file = ::open(path, kOutputFlags | O_TRUNC);
    if (file >= 0) {
        ::close(file);
    }
}

int writeThumbnailFile(const std::string& path, std::span<const std::byte> image) {
    bool created = true;
    int descriptor = ::open(path.c_str(), kOutputFlags | O_CREAT | O_EXCL, kNewFileMode);
    if (descriptor < 0 && errno == EEXIST) {
        created = false;
        descriptor = ::open(path.c_str(), kOutputFlags | O_TRUNC);
    }
    if (descriptor < 0) {
        const int error = errno;
        leaveNoImage(path.c_str());
        return error;
    }
    const platform::FileHandle file(descriptor, path);
    const platform::WriteResult written = platform::writeAll(file, image);
    if (written.errorNumber == 0) {
        return 0;
    }
    if (created) {
        ::unlink(path.c_str());
    } else if (::ftruncate(descriptor, 0) != 0) {
        // Nothing more can be done: the error that stopped the write is the one to report.
    }
    return written.errorNumber;
}

}  // namespace quillbeck
