#include "platform/files/FileAccess.h"

#include "platform/files/ByteReader.h"
#include "platform/files/FileFaults.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillbeck::platform {

namespace {
constexpr mode_t kNewFileMode = 0644;
// The system has no errno value of its own for "not a regular file".
constexpr int kNotARegularFile = EINVAL;

OpenedFile failed(int errorNumber) {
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

// Reads until `buffer` is full; false when the file ends first or a read fails.
bool readFully(const FileHandle& file, std::span<std::byte> buffer, std::uint64_t offset, int& errorNumber) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        if (const int fault = injectedFileFault(FileOperation::Read, file.path()); fault != 0) {
            errorNumber = fault;
            return false;
        }
        const ssize_t got = pread(file.descriptor(), buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            errorNumber = got < 0 ? errno : 0;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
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
        return failed(fault);
    }
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
    FileHandle file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), path);
    if (!file.isOpen()) {
        return failed(errno);
    }
    if (isDirectory(file)) {
        return failed(EISDIR);
    }
    return OpenedFile{std::move(file), 0};
}

OpenedFile openForLoading(const std::string& path) {
    OpenedFile opened = openForReading(path);
    if (!opened.ok()) {
        return opened;
    }
    if (const int refused = lockWholeFile(opened.handle, F_RDLCK); refused != 0) {
        return failed(refused);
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

WholeFile readWholeFile(const std::string& path) {
    OpenedFile opened = openForLoading(path);
    if (!opened.ok()) {
        return WholeFile{{}, ReadFailure::Open, opened.errorNumber};
    }
    const auto size = fileSize(opened.handle);
    if (!size) {
        return WholeFile{{}, ReadFailure::ShortRead, errno};
    }
    WholeFile whole;
    whole.bytes.resize(static_cast<std::size_t>(*size));
    if (!readFully(opened.handle, whole.bytes, 0, whole.errorNumber)) {
        return WholeFile{{}, ReadFailure::ShortRead, whole.errorNumber};
    }
    return whole;
}

OpenedFile openForSaving(const std::string& path) {
    if (const int fault = injectedFileFault(FileOperation::OpenForWriting, path); fault != 0) {
        return failed(fault);
    }
    // Opening a FIFO, a device or a socket could already block or act on it: such a target is
    // refused before it is opened. A missing target is created.
    if (const int refused = refusedAsSaveTarget(path); refused != 0) {
        return failed(refused);
    }
    FileHandle file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, kNewFileMode),
                    path);
    if (!file.isOpen()) {
        return failed(errno);
    }
    // Checked again on what was opened, in case the name was changed to another file meanwhile.
    if (!isRegularFile(file)) {
        return failed(kNotARegularFile);
    }
    if (const int refused = lockWholeFile(file, F_WRLCK); refused != 0) {
        return failed(refused);
    }
    if (ftruncate(file.descriptor(), 0) != 0) {
        return failed(errno);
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
