#include "platform/files/Directory.h"

#include "platform/files/FileAccess.h"
#include "platform/files/FileFaults.h"
#include "platform/files/InOutError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quillbeck::platform {

namespace {

bool isHidden(std::string_view name) {
    return name.starts_with('.');  // "." and ".." among them
}

bool holdsNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

EntryKind kindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) {
        return EntryKind::Directory;
    }
    return S_ISREG(mode) ? EntryKind::File : EntryKind::System;
}

// Automount points are not triggered: listing a directory must not mount anything.
EntryKind kindOfLinkTarget(int directoryFd, const char* name) {
    struct stat target = {};
    if (::fstatat(directoryFd, name, &target, AT_NO_AUTOMOUNT) != 0) {
        return EntryKind::System;  // a dangling link
    }
    return kindOfMode(target.st_mode);
}

EntryKind kindOfEntry(int directoryFd, const dirent& entry) {
    switch (entry.d_type) {
        case DT_DIR:
            return EntryKind::Directory;
        case DT_REG:
            return EntryKind::File;
        case DT_LNK:
            return kindOfLinkTarget(directoryFd, entry.d_name);
        case DT_UNKNOWN: {
            // Some file systems do not fill in the type; ask the inode.
            struct stat own = {};
            if (::fstatat(directoryFd, entry.d_name, &own, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
                return EntryKind::System;
            }
            return S_ISLNK(own.st_mode) ? kindOfLinkTarget(directoryFd, entry.d_name)
                                        : kindOfMode(own.st_mode);
        }
        default:
            return EntryKind::System;
    }
}

// A guess from the directory's own size, so that the names of a large directory are not copied
// again and again while their list grows; a directory entry takes some 20 to 40 bytes on disk.
std::size_t likelyEntryCount(int directoryFd) {
    constexpr std::size_t kBytesPerEntry = 32;
    constexpr std::size_t kMostReserved = std::size_t{1} << 21;
    struct stat own = {};
    if (::fstat(directoryFd, &own) != 0 || own.st_size <= 0) {
        return 0;
    }
    return std::min(static_cast<std::size_t>(own.st_size) / kBytesPerEntry, kMostReserved);
}

// Counts the entries read, so that a listing that goes on is told from one that has stopped.
DirectoryListing readEntries(const std::string& path, EntryKind kind, std::atomic<std::size_t>& read) {
    auto dir = DirectoryStream::open(path);
    if (!dir) {
        return DirectoryListing{{}, errno};
    }
    const int fd = dir->descriptor();
    DirectoryListing listing;
    listing.names.reserve(likelyEntryCount(fd));
    while (const dirent* entry = dir->next()) {
        read.fetch_add(1, std::memory_order_relaxed);
        if (!isHidden(entry->d_name) && kindOfEntry(fd, *entry) == kind) {
            listing.names.emplace_back(entry->d_name);
        }
    }
    listing.errorNumber = dir->failed();
    return listing;
}

// Reads the directory on a thread of its own, for as long as it goes on: a directory of a
// million names takes its time, but a share whose server has gone away mid-listing answers
// nothing more, and after `stall` without a new entry the listing is given up as ETIMEDOUT, with
// no names. The thread keeps what it reads to itself until it is done, and ends whenever the
// file system lets it.
DirectoryListing readWhileAnswering(const std::string& path, EntryKind kind,
                                    std::chrono::milliseconds stall) {
    struct Reading {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<DirectoryListing> listing;
        std::atomic<std::size_t> read{0};
    };
    auto reading = std::make_shared<Reading>();
    try {
        std::thread([reading, path, kind] {
            DirectoryListing listing = readEntries(path, kind, reading->read);
            const std::lock_guard lock(reading->mutex);
            reading->listing = std::move(listing);
            reading->done.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        std::atomic<std::size_t> read{0};
        return readEntries(path, kind, read);  // no thread to spare: read here
    }
    std::unique_lock lock(reading->mutex);
    std::size_t seen = 0;
    while (!reading->done.wait_for(lock, stall, [&] { return reading->listing.has_value(); })) {
        const std::size_t read = reading->read.load(std::memory_order_relaxed);
        if (read == seen) {
            return DirectoryListing{{}, ETIMEDOUT};
        }
        seen = read;
    }
    return std::move(*reading->listing);
}

}  // namespace

std::optional<std::string> currentDirectory() {
    std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
    if (!path) {
        return std::nullopt;
    }
    return std::string(path.get());
}

// The question is asked on a thread of its own, which a file system that never answers keeps
// waiting; it shares nothing with the caller but its answer, so it may end whenever it can, or
// with the process.
bool answersWithin(const std::string& path, std::chrono::milliseconds limit) {
    struct Answer {
        std::mutex mutex;
        std::condition_variable arrived;
        bool given = false;
    };
    auto answer = std::make_shared<Answer>();
    try {
        std::thread([answer, path] {
            struct stat info = {};
            static_cast<void>(::stat(path.c_str(), &info));
            const std::lock_guard lock(answer->mutex);
            answer->given = true;
            answer->arrived.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        return true;  // no thread to spare: the caller asks the file system itself
    }
    std::unique_lock lock(answer->mutex);
    return answer->arrived.wait_for(lock, limit, [&] { return answer->given; });
}

std::string changeDirectory(const std::string& path) {
    if (const int fault = injectedFileFault(FileOperation::ChangeDirectory, path)) {
        throwInOutError(fault, path);
    }
    if (holdsNul(path)) {
        throwInOutError(ENOENT, path);  // no name on disk holds a NUL byte
    }
    // A share whose server has gone away would hold chdir, and the window with it, for as long
    // as the server is away.
    if (!answersWithin(path, kDirectoryAnswerLimit)) {
        throwInOutError(ETIMEDOUT, path);
    }
    const CurrentDirectoryMark previous;
    if (::chdir(path.c_str()) != 0) {
        throwInOutError(errno, path);
    }
    auto now = currentDirectory();
    if (!now) {
        // Entered but not readable back (removed at once, or too deep): go back, so that the
        // current directory stays the one the lists show.
        const int failure = errno;
        [[maybe_unused]] const bool back = previous.returnTo();
        throwInOutError(failure, path);
    }
    return *now;
}

std::optional<std::vector<std::string>> listDirectory(const std::string& path, EntryKind kind) {
    DirectoryListing listing = readDirectory(path, kind);
    if (listing.errorNumber != 0 && listing.names.empty()) {
        return std::nullopt;
    }
    return std::move(listing.names);
}

DirectoryListing readDirectory(const std::string& path, EntryKind kind) {
    if (const int fault = injectedFileFault(FileOperation::ListDirectory, path); fault != 0) {
        return DirectoryListing{{}, fault};
    }
    if (holdsNul(path)) {
        return DirectoryListing{{}, ENOENT};
    }
    return readWhileAnswering(path, kind, kDirectoryAnswerLimit);
}

CurrentDirectoryMark::CurrentDirectoryMark() : descriptor_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

CurrentDirectoryMark::~CurrentDirectoryMark() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

bool CurrentDirectoryMark::returnTo() const {
    return descriptor_ >= 0 && ::fchdir(descriptor_) == 0;
}

std::optional<DirectoryStream> DirectoryStream::open(const std::string& path) {
    FileHandle directory(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC), path);
    if (!directory.isOpen()) {
        return std::nullopt;
    }
    DIR* stream = ::fdopendir(directory.descriptor());
    if (stream == nullptr) {
        return std::nullopt;
    }
    directory.release();
    return DirectoryStream(stream);
}

const dirent* DirectoryStream::next() {
    errno = 0;
    const dirent* entry = ::readdir(stream_.get());
    if (entry == nullptr) {
        failure_ = errno;
    }
    return entry;
}

int DirectoryStream::descriptor() const {
    return ::dirfd(stream_.get());
}

void DirectoryStream::Closer::operator()(DIR* stream) const {
    ::closedir(stream);
}

}  // namespace quillbeck::platform
