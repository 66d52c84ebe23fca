#include "platform/files/FileAccess.h"

#include "platform/files/ByteReader.h"
#include "platform/files/FileFaults.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillbeck::platform {

namespace {
constexpr mode_t kNewFileMode = 0644;
// The system has no errno value of its own for "not a regular file".
constexpr int kNotARegularFile = EINVAL;

OpenedFile notOpened(int errorNumber) {
    return OpenedFile{FileHandle(), errorNumber};
}

// An open file description lock over the whole file. Unlike a process-associated lock it
// belongs to this open file only, so a second open of the same file in this process (a test,
// or another part of the program) conflicts with it as another program would.
int lockWholeFile(const FileHandle& file, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (fcntl(file.descriptor(), F_OFD_SETLK, &lock) != 0) {
        return errno;
    }
    return 0;
}

bool isRegularFile(const FileHandle& file) {
    struct stat status {};
    return fstat(file.descriptor(), &status) == 0 && S_ISREG(status.st_mode);
}

// The errno value of a save target that exists and is no regular file (a link is followed), or 0.
int refusedAsSaveTarget(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
        return 0;
    }
    return S_ISDIR(status.st_mode) ? EISDIR : kNotARegularFile;
}

bool isDirectory(const FileHandle& file) {
    struct stat status {};
    return fstat(file.descriptor(), &status) == 0 && S_ISDIR(status.st_mode);
}

// One read system call, made again while a signal interrupts it; the test seam of FileFaults.h
// can fail it first. The count of bytes it read (0 at the end of the file), or none with
// `errorNumber` set.
template <typename ReadCall>
std::optional<std::size_t> readOnce(const FileHandle& file, int& errorNumber, ReadCall readCall) {
    if (const int fault = injectedFileFault(FileOperation::Read, file.path()); fault != 0) {
        errorNumber = fault;
        return std::nullopt;
    }
    ssize_t got = readCall();
    while (got < 0 && errno == EINTR) {
        got = readCall();
    }
    if (got < 0) {
        errorNumber = errno;
        return std::nullopt;
    }
    return static_cast<std::size_t>(got);
}

// Reads until `buffer` is full; false when the file ends first or a read fails.
bool readFully(const FileHandle& file, std::span<std::byte> buffer, std::uint64_t offset, int& errorNumber) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const auto got = readOnce(file, errorNumber, [&] {
            return pread(file.descriptor(), buffer.data() + done, buffer.size() - done,
                         static_cast<off_t>(offset + done));
        });
        if (!got || *got == 0) {
            return false;
        }
        done += *got;
    }
    return true;
}

// Reads from the file's position until it ends; one byte more than the limit is read at most,
// to tell a file of the limit's size from a larger one.
SmallFile readToEnd(const FileHandle& file, std::size_t limit) {
    constexpr std::size_t kChunk = 4096;
    SmallFile small;
    std::size_t done = 0;
    while (done <= limit) {
        small.bytes.resize(done + std::min(kChunk, limit - done) + 1);
        const std::span<std::byte> room = std::span(small.bytes).subspan(done);
        const auto got = readOnce(file, small.errorNumber,
                                  [&] { return ::read(file.descriptor(), room.data(), room.size()); });
        if (!got) {
            return SmallFile{{}, ReadFailure::ShortRead, small.errorNumber};
        }
        if (*got == 0) {
            small.bytes.resize(done);
            return small;
        }
        done += *got;
    }
    return SmallFile{{}, ReadFailure::TooLarge, 0};
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        close();
        descriptor_ = other.descriptor_;
        path_ = std::move(other.path_);
        other.descriptor_ = -1;
    }
    return *this;
}

void FileHandle::close() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

OpenedFile openForReading(const std::string& path) {
    if (const int fault = injectedFileFault(FileOperation::OpenForReading, path); fault != 0) {
        return notOpened(fault);
    }
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
    FileHandle file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), path);
    if (!file.isOpen()) {
        return notOpened(errno);
    }
    if (isDirectory(file)) {
        return notOpened(EISDIR);
    }
    return OpenedFile{std::move(file), 0};
}

OpenedFile openForLoading(const std::string& path) {
    OpenedFile opened = openForReading(path);
    if (!opened.ok()) {
        return opened;
    }
    if (const int refused = lockWholeFile(opened.handle, F_RDLCK); refused != 0) {
        return notOpened(refused);
    }
    return opened;
}

std::optional<std::uint64_t> fileSize(const FileHandle& file) {
    struct stat status {};
    if (fstat(file.descriptor(), &status) != 0 || status.st_size < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::vector<std::byte>> readAt(const FileHandle& file, std::uint64_t offset,
                                             std::size_t count) {
    const auto size = fileSize(file);
    if (!size || !rangeInside(offset, count, *size)) {
        return std::nullopt;
    }
    std::vector<std::byte> bytes(count);
    int ignored = 0;
    if (!readFully(file, bytes, offset, ignored)) {
        return std::nullopt;
    }
    return bytes;
}

std::string SmallFile::text() const {
    std::string text(bytes.size(), '\0');
    std::transform(bytes.begin(), bytes.end(), text.begin(),
                   [](std::byte byte) { return static_cast<char>(byte); });
    return text;
}

SmallFile readSmallFile(const std::string& path, std::size_t limit) {
    const OpenedFile opened = openForReading(path);
    if (!opened.ok()) {
        return SmallFile{{}, ReadFailure::Open, opened.errorNumber};
    }
    return readToEnd(opened.handle, limit);
}

OpenedFile openForSaving(const std::string& path) {
    if (const int fault = injectedFileFault(FileOperation::OpenForWriting, path); fault != 0) {
        return notOpened(fault);
    }
    // Opening a FIFO, a device or a socket could already block or act on it: such a target is
    // refused before it is opened. A missing target is created.
    if (const int refused = refusedAsSaveTarget(path); refused != 0) {
        return notOpened(refused);
    }
    FileHandle file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, kNewFileMode),
                    path);
    if (!file.isOpen()) {
        return notOpened(errno);
    }
    // Checked again on what was opened, in case the name was changed to another file meanwhile.
    if (!isRegularFile(file)) {
        return notOpened(kNotARegularFile);
    }
    if (const int refused = lockWholeFile(file, F_WRLCK); refused != 0) {
        return notOpened(refused);
    }
    if (ftruncate(file.descriptor(), 0) != 0) {
        return notOpened(errno);
    }
    return OpenedFile{std::move(file), 0};
}

WriteResult writeAll(const FileHandle& file, std::span<const std::byte> bytes) {
    WriteResult result;
    while (result.bytesWritten < bytes.size()) {
        if (const int fault = injectedFileFault(FileOperation::Write, file.path()); fault != 0) {
            result.errorNumber = fault;
            return result;
        }
        const ssize_t wrote =
            write(file.descriptor(), bytes.data() + result.bytesWritten, bytes.size() - result.bytesWritten);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            result.errorNumber = wrote < 0 ? errno : EIO;
            return result;
        }
        result.bytesWritten += static_cast<std::size_t>(wrote);
    }
    return result;
}

}  // namespace quillbeck::platform
