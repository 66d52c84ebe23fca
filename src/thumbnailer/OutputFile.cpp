#include "thumbnailer/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillbeck {

namespace {
// Not blocking and not taking a terminal: only a regular file is opened in the end, but what is
// at the path may change between the look and the opening.
constexpr int kOpenFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// O_EXCL: a file that appeared in the meantime, or a link left at the path, is never written.
constexpr int kMakeFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC;
constexpr mode_t kThumbnailMode = 0644;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Why a file of this status cannot be the output; empty where it can.
std::string refusalFor(const struct stat& status, const struct stat* input, std::string_view content) {
    if (S_ISDIR(status.st_mode)) {
        return "is a folder, not a file to write the " + std::string(content) + " into";
    }
    if (!S_ISREG(status.st_mode)) {
        return "is not a regular file (a FIFO, a device or a socket): no " + std::string(content) +
               " is written there";
    }
    if (input != nullptr && sameFile(status, *input)) {
        return "is the input file itself: it is left as it is";
    }
    return {};
}

OutputFile refused(OutputFile output, std::string why) {
    output.file.close();
    output.refusal = std::move(why);
    return output;
}

std::string cannotBeWritten(int error) {
    return std::string("cannot be written: ") + std::strerror(error);
}
}  // namespace

OutputFile openOutputFile(const std::string& path, int inputDescriptor, std::string_view content) {
    struct stat inputStatus = {};
    const struct stat* input =
        inputDescriptor >= 0 && ::fstat(inputDescriptor, &inputStatus) == 0 ? &inputStatus : nullptr;
    OutputFile output;
    output.path = path;
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0) {
        // Nothing there (or a link to nothing, which making the file with O_EXCL refuses later).
        return errno == ENOENT ? std::move(output) : refused(std::move(output), cannotBeWritten(errno));
    }
    // Looked at before it is opened: opening a device or a FIFO may already do something.
    if (std::string why = refusalFor(status, input, content); !why.empty()) {
        return refused(std::move(output), std::move(why));
    }
    output.file = platform::FileHandle(::open(path.c_str(), kOpenFlags), path);
    if (!output.file.isOpen()) {
        return refused(std::move(output), cannotBeWritten(errno));
    }
    if (::fstat(output.file.descriptor(), &status) != 0) {
        return refused(std::move(output), cannotBeWritten(errno));
    }
    // What was opened is what counts, if the path changed since the look.
    if (std::string why = refusalFor(status, input, content); !why.empty()) {
        return refused(std::move(output), std::move(why));
    }
    return output;
}

int makeOutputFile(OutputFile& output, mode_t mode) {
    output.file = platform::FileHandle(::open(output.path.c_str(), kMakeFlags, mode), output.path);
    return output.file.isOpen() ? 0 : errno;
}

int writeWholeOutput(const OutputFile& output, std::span<const std::byte> bytes) {
    int error = platform::writeAll(output.file, bytes).errorNumber;
    if (error == 0 && ::ftruncate(output.file.descriptor(), static_cast<off_t>(bytes.size())) != 0) {
        error = errno;
    }
    if (error != 0) {
        // A confined run can remove no file: one it made stays, empty.
        (void)::ftruncate(output.file.descriptor(), 0);
    }
    return error;
}

int readyThumbnailOutput(OutputFile& output) {
    if (output.file.isOpen()) {
        (void)::ftruncate(output.file.descriptor(), 0);
        return 0;
    }
    return makeOutputFile(output, kThumbnailMode);
}

}  // namespace quillbeck
