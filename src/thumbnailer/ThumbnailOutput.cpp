#include "thumbnailer/ThumbnailOutput.h"

#include "thumbnailer/Confinement.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace quillbeck {

namespace {
// Not blocking: a FIFO without a reader is refused rather than waited for.
constexpr int kOutputFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
constexpr mode_t kNewFileMode = 0644;

// The folder that holds `path`, and the name in it.
std::pair<std::string, std::string> folderAndName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}
}  // namespace

void leaveNoImage(const char* path) noexcept {
    const int file = ::open(path, kOutputFlags | O_TRUNC);
    if (file >= 0) {
        ::close(file);
    }
}

ThumbnailOutput openThumbnailOutput(const std::string& path) {
    ThumbnailOutput output;
    output.path = path;
    const int descriptor = ::open(path.c_str(), kOutputFlags | O_TRUNC);
    if (descriptor >= 0) {
        output.file = platform::FileHandle(descriptor, path);
        return output;
    }
    output.errorNumber = errno;
    if (output.errorNumber != ENOENT) {
        return output;
    }
    auto [folder, name] = folderAndName(path);
    if (name.empty()) {
        output.errorNumber = EISDIR;  // as creating "missing/" fails
        return output;
    }
    const int directory = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        output.errorNumber = errno;
        return output;
    }
    output.directory = platform::FileHandle(directory);
    output.name = std::move(name);
    output.errorNumber = 0;
    return output;
}

int reserveOutputDescriptor(ThumbnailOutput& output) {
    if (!output.toBeMade()) {
        return -1;
    }
    // A copy of a descriptor already open: no path is looked up, and it takes the lowest free number.
    const int reserved = ::fcntl(output.directory.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (reserved < 0) {
        output.errorNumber = errno;
        output.directory.close();
        return -1;
    }
    output.reserved = platform::FileHandle(reserved);
    return reserved;
}

int makeThumbnailOutput(ThumbnailOutput& output) {
    if (output.file.isOpen() || !output.toBeMade()) {
        return output.errorNumber;
    }
    const int expected = output.reserved.descriptor();
    output.reserved.close();
    const int made =
        ::openat(output.directory.descriptor(), output.name.c_str(), kNewOutputFlags, kNewFileMode);
    if (made < 0) {
        return errno;
    }
    output.file = platform::FileHandle(made, output.path);
    if (expected >= 0 && made != expected) {
        // A descriptor below the reserved one was closed since: the confinement lets no write
        // reach this one, and the file stays as made, empty.
        return EBADF;
    }
    return 0;
}

int writeThumbnailImage(const ThumbnailOutput& output, std::span<const std::byte> image) {
    if (!output.file.isOpen()) {
        return output.errorNumber;
    }
    const int error = platform::writeAll(output.file, image).errorNumber;
    if (error != 0) {
        // No part of an image is left. An output this run made stays, empty: a confined run can
        // remove no file, so this is the one failure that leaves a file where there was none.
        (void)::ftruncate(output.file.descriptor(), 0);
    }
    return error;
}

}  // namespace quillbeck
