#include "thumbnailer/ThumbnailOutput.h"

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

void leaveNoImage(const char* path, int descriptor, bool created) noexcept {
    if (created) {
        ::unlink(path);
    } else if (descriptor < 0 || ::ftruncate(descriptor, 0) != 0) {
        // A file that could not be opened, or not emptied through its handle, is tried by name.
        leaveNoImage(path);
    }
}

ThumbnailOutput openThumbnailOutput(const std::string& path) {
    ThumbnailOutput output;
    output.created = true;
    int descriptor = ::open(path.c_str(), kOutputFlags | O_CREAT | O_EXCL, kNewFileMode);
    if (descriptor < 0 && errno == EEXIST) {
        output.created = false;
        descriptor = ::open(path.c_str(), kOutputFlags | O_TRUNC);
    }
    if (descriptor < 0) {
        output.created = false;
        output.errorNumber = errno;
        return output;
    }
    output.file = platform::FileHandle(descriptor, path);
    return output;
}

int writeThumbnailImage(const ThumbnailOutput& output, std::span<const std::byte> image) {
    if (!output.file.isOpen()) {
        return output.errorNumber;
    }
    return platform::writeAll(output.file, image).errorNumber;
}

}  // namespace quillbeck
