#include "platform/files/FileAccess.h"

#include "platform/files/ByteReader.h"
#include "platform/files/Errands.h"
#include "platform/files/FileFaults.h"

#include <algorithm>
#include <cerrno>
#include <climits>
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
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (fcntl(file.descriptor(), F_OFD_SETLK, &lock) != 0) {
        return errno;
    }
    return 0;
}

// A file system that keeps no locks: nobody can hold one there, so going without is safe.
bool locksAreUnknownThere(int lockError) {
    return lockError == ENOLCK;
}

bool isRegularFile(const FileHandle& file) {
    struct stat status = {};
    return fstat(file.descriptor(), &status) == 0 && S_ISREG(status.st_mode);
}

// A file just opened for writing, kept where it is a regular file and this process holds the
// write lock on it (or the file system keeps no locks).
OpenedFile lockedForWriting(FileHandle file) {
    if (!isRegularFile(file)) {
        return notOpened(kNotARegularFile);
    }
    if (const int refused = lockWholeFile(file, F_WRLCK); refused != 0 && !locksAreUnknownThere(refused)) {
        return notOpened(refused);
    }
    return OpenedFile{std::move(file), 0};
}

bool isDirectory(const FileHandle& file) {
    struct stat status = {};
    return fstat(file.descriptor(), &status) == 0 && S_ISDIR(status.st_mode);
}

// One read system call, made again while a signal interrupts it; the test seam of FileFaults.h
// can fail it first. The count of bytes it read (0 at the end of the file), or none with
// `errorNumber` set.
template <typename ReadCall>
std::optional<std::size_t> readOnce(const std::string& seamPath, int& errorNumber, ReadCall readCall) {
    if (const int fault = injectedFileFault(FileOperation::Read, seamPath); fault != 0) {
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
bool readFully(int descriptor, const std::string& seamPath, std::span<std::byte> buffer, std::uint64_t offset,
               int& errorNumber) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const auto got = readOnce(seamPath, errorNumber, [&] {
            return pread(descriptor, buffer.data() + done, buffer.size() - done,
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
        const auto got = readOnce(file.path(), small.errorNumber,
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

std::optional<std::uint64_t> sizeOf(int descriptor) {
    struct stat status = {};
    if (fstat(descriptor, &status) != 0 || status.st_size < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::vector<std::byte>> readRangeHere(int descriptor, const std::string& seamPath,
                                                    std::uint64_t offset, std::size_t count,
                                                    std::uint64_t size) {
    if (!rangeInside(offset, count, size)) {
        return std::nullopt;
    }
    std::vector<std::byte> bytes(count);
    int ignored = 0;
    if (!readFully(descriptor, seamPath, bytes, offset, ignored)) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<std::byte>> readAtHere(int descriptor, const std::string& seamPath,
                                                 std::uint64_t offset, std::size_t count) {
    const auto size = sizeOf(descriptor);
    return size ? readRangeHere(descriptor, seamPath, offset, count, *size) : std::nullopt;
}

OpenedFile openForReadingHere(const std::string& path) {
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

OpenedFile openForLoadingHere(const std::string& path) {
    OpenedFile opened = openForReadingHere(path);
    if (!opened.ok()) {
        return opened;
    }
    if (const int refused = lockWholeFile(opened.handle, F_RDLCK);
        refused != 0 && !locksAreUnknownThere(refused)) {
        return notOpened(refused);
    }
    return opened;
}

struct Unanswered {
    std::uint64_t count = 0;
    int last = 0;
};

Unanswered& unansweredOnThisThread() {
    thread_local Unanswered unanswered;
    return unanswered;
}

// Notes a file call of this thread that came to nothing for want of an answer.
void noteIfUnanswered(int errorNumber) {
    if (errorNumber == ETIMEDOUT || errorNumber == EAGAIN) {
        ++unansweredOnThisThread().count;
        unansweredOnThisThread().last = errorNumber;
    }
}

// Opens the file as an errand; the handle remembers the mount it was opened on, so that what is
// done with it later is an errand on that mount too.
OpenedFile openAsErrand(const std::string& path, OpenedFile (*openHere)(const std::string&)) {
    Answer<OpenedFile> answer = askWithin<OpenedFile>([path, openHere](Errand& errand) {
        if (!errand.mayAsk(path)) {
            return notOpened(ETIMEDOUT);
        }
        OpenedFile opened = openHere(path);
        errand.answered();
        opened.handle.setMountPoint(errand.mountAsked());
        return opened;
    });
    OpenedFile opened = answer.result ? std::move(*answer.result) : notOpened(answer.errorNumber);
    noteIfUnanswered(opened.errorNumber);
    return opened;
}

bool asksAsErrand(const FileHandle& file) {
    return !file.mountPoint().empty() && waitsForFilesAsErrands();
}

// A call on an open file, as an errand on the mount it was opened on; `failed` when it is given
// up on.
template <typename Result, typename Call>
Result callAsErrand(const FileHandle& file, Result failed, Call call) {
    Answer<std::optional<Result>> answer = askWithin<std::optional<Result>>(
        [mountPoint = file.mountPoint(), call = std::move(call)](Errand& errand) -> std::optional<Result> {
            if (!errand.mayAskMount(mountPoint)) {
                return std::nullopt;
            }
            Result result = call();
            errand.answered();
            return result;
        });
    if (!answer.result || !*answer.result) {
        noteIfUnanswered(answer.result ? ETIMEDOUT : answer.errorNumber);
        return failed;
    }
    return std::move(**answer.result);
}

// Closing a file of a network file system may wait for it. On a mount known not to answer the
// descriptor is closed once the mount answers again; with no thread to close it on, it is left
// open rather than closed where the window's thread would wait for it.
void closeAsErrand(const std::string& mountPoint, int descriptor) {
    if (closeOnceAnswering(mountPoint, descriptor)) {
        return;
    }
    static_cast<void>(runErrand([mountPoint, descriptor](Errand& errand) {
        if (!errand.mayAskMount(mountPoint)) {
            if (!closeOnceAnswering(mountPoint, descriptor)) {
                ::close(descriptor);
            }
            return;
        }
        ::close(descriptor);
        errand.answered();
    }));
}

}  // namespace

UnansweredFileCalls::UnansweredFileCalls() : before_(unansweredOnThisThread().count) {}

int UnansweredFileCalls::failure() const {
    return unansweredOnThisThread().count != before_ ? unansweredOnThisThread().last : 0;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        close();
        descriptor_ = other.descriptor_;
        path_ = std::move(other.path_);
        mountPoint_ = std::move(other.mountPoint_);
        other.descriptor_ = -1;
    }
    return *this;
}

void FileHandle::close() {
    if (descriptor_ < 0) {
        return;
    }
    const int descriptor = std::exchange(descriptor_, -1);
    if (!mountPoint_.empty() && waitsForFilesAsErrands()) {
        closeAsErrand(mountPoint_, descriptor);
        return;
    }
    ::close(descriptor);
}

OpenedFile openForReading(const std::string& path) {
    if (const int fault = injectedFileFault(FileOperation::OpenForReading, path); fault != 0) {
        return notOpened(fault);
    }
    return waitsForFilesAsErrands() ? openAsErrand(path, openForReadingHere) : openForReadingHere(path);
}

OpenedFile openForLoading(const std::string& path) {
    if (const int fault = injectedFileFault(FileOperation::OpenForReading, path); fault != 0) {
        return notOpened(fault);
    }
    return waitsForFilesAsErrands() ? openAsErrand(path, openForLoadingHere) : openForLoadingHere(path);
}

std::optional<std::uint64_t> fileSize(const FileHandle& file) {
    if (asksAsErrand(file)) {
        return callAsErrand(file, std::optional<std::uint64_t>(),
                            [descriptor = file.descriptor()] { return sizeOf(descriptor); });
    }
    return sizeOf(file.descriptor());
}

std::optional<std::vector<std::byte>> readAt(const FileHandle& file, std::uint64_t offset,
                                             std::size_t count) {
    if (asksAsErrand(file)) {
        return callAsErrand(file, std::optional<std::vector<std::byte>>(),
                            [descriptor = file.descriptor(), path = file.path(), offset, count] {
                                return readAtHere(descriptor, path, offset, count);
                            });
    }
    return readAtHere(file.descriptor(), file.path(), offset, count);
}

std::optional<std::vector<std::byte>> readAtWithin(const FileHandle& file, std::uint64_t offset,
                                                   std::size_t count, std::uint64_t sizeKnown) {
    if (asksAsErrand(file)) {
        return callAsErrand(file, std::optional<std::vector<std::byte>>(),
                            [descriptor = file.descriptor(), path = file.path(), offset, count, sizeKnown] {
                                return readRangeHere(descriptor, path, offset, count, sizeKnown);
                            });
    }
    return readRangeHere(file.descriptor(), file.path(), offset, count, sizeKnown);
}

std::string SmallFile::text() const {
    std::string text(bytes.size(), '\0');
    std::transform(bytes.begin(), bytes.end(), text.begin(),
                   [](std::byte byte) { return static_cast<char>(byte); });
    return text;
}

SmallFile readSmallFile(const std::string& path, std::size_t limit) {
    if (const int fault = injectedFileFault(FileOperation::OpenForReading, path); fault != 0) {
        return SmallFile{{}, ReadFailure::Open, fault};
    }
    const OpenedFile opened = openForReadingHere(path);
    if (!opened.ok()) {
        return SmallFile{{}, ReadFailure::Open, opened.errorNumber};
    }
    return readToEnd(opened.handle, limit);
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

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameIn(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<FileIdentity> identityOf(int descriptor) {
    struct stat status = {};
    if (fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

std::string descriptorPath(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// The file a save writes, as the kernel resolves the path: every link it follows is followed
// under the kernel's own protections and its own budget for links (fs.protected_symlinks,
// ELOOP), never by a walk of ours that could be led past them. A missing file is made, through
// a link that leads nowhere too (where fs.protected_regular has its say); `created` tells. Only a
// regular file is opened for writing: anything else is refused before it is opened.
OpenedFile openSaveTarget(const std::string& path, const std::string& seamPath, bool& created) {
    created = false;
    FileHandle located(open(path.c_str(), O_PATH | O_CLOEXEC), seamPath);
    if (!located.isOpen()) {
        if (errno != ENOENT) {
            return notOpened(errno);
        }
        FileHandle made(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, kNewFileMode),
                        seamPath);
        if (!made.isOpen() && errno == EEXIST) {
            // A link that leads nowhere: the kernel makes the file it names.
            made = FileHandle(
                open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, kNewFileMode),
                seamPath);
        }
        if (!made.isOpen()) {
            return notOpened(errno);
        }
        created = true;
        return lockedForWriting(std::move(made));
    }
    struct stat status = {};
    if (fstat(located.descriptor(), &status) != 0) {
        return notOpened(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return notOpened(S_ISDIR(status.st_mode) ? EISDIR : kNotARegularFile);
    }
    // Opened again through the descriptor, not the name: the very file located above.
    FileHandle file(
        open(descriptorPath(located.descriptor()).c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY),
        seamPath);
    if (!file.isOpen()) {
        return notOpened(errno);
    }
    return lockedForWriting(std::move(file));
}

// The folder that holds the opened file under the name it has there, both as the kernel reports
// them; the name is checked to lead to that very file before anything is made beside it.
struct Place {
    FileHandle folder;
    std::string name;
    int errorNumber = 0;
};

// Whether the place's name leads, as it stands in its folder, to that very file.
bool namesFile(const Place& place, const FileHandle& file) {
    struct stat named = {};
    return fstatat(place.folder.descriptor(), place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           identityOf(file.descriptor()) == FileIdentity{named.st_dev, named.st_ino};
}

Place placeOf(const FileHandle& file) {
    std::string where(PATH_MAX, '\0');
    const ssize_t length = ::readlink(descriptorPath(file.descriptor()).c_str(), where.data(), where.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= where.size()) {
        return Place{{}, {}, length < 0 ? errno : ENAMETOOLONG};
    }
    where.resize(static_cast<std::size_t>(length));
    Place place{FileHandle(open(folderOf(where).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), nameIn(where),
                0};
    if (!place.folder.isOpen()) {
        place.errorNumber = errno;
        return place;
    }
    if (!namesFile(place, file)) {
        // Moved or renamed meanwhile: nothing is made beside a file found elsewhere.
        place.errorNumber = EAGAIN;
    }
    return place;
}

// A new hidden file beside the replaced one, with its permissions, and its name.
struct NewFile {
    OpenedFile opened;
    std::string name;
};
NewFile createBeside(const Place& place, const FileHandle& replaced, const std::string& seamPath) {
    constexpr int kAttempts = 100;
    struct stat old = {};
    const bool keepsMode = fstat(replaced.descriptor(), &old) == 0;
    const std::string stem = "." + place.name + "." + std::to_string(getpid()) + ".";
    int failure = EEXIST;
    for (int attempt = 0; attempt < kAttempts && failure == EEXIST; ++attempt) {
        std::string name = stem + std::to_string(attempt);
        FileHandle file(openat(place.folder.descriptor(), name.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kNewFileMode),
                        seamPath);
        if (!file.isOpen()) {
            failure = errno;
            continue;
        }
        if (keepsMode) {
            // Best effort: only root may give the file to another owner.
            [[maybe_unused]] const int ownerKept = fchown(file.descriptor(), old.st_uid, old.st_gid);
            [[maybe_unused]] const int modeKept = fchmod(file.descriptor(), old.st_mode & 07777);
        }
        return NewFile{OpenedFile{std::move(file), 0}, std::move(name)};
    }
    return NewFile{notOpened(failure), {}};
}

// Whether the folder only refuses new files, while the file in it may still be written.
bool folderRefusesNewFiles(int errorNumber) {
    return errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS;
}

SaveResult writeInPlace(const FileHandle& file, std::span<const std::byte> bytes) {
    if (ftruncate(file.descriptor(), 0) != 0) {
        return SaveResult{SaveFailure::Open, errno};
    }
    const WriteResult written = writeAll(file, bytes);
    if (written.bytesWritten < bytes.size()) {
        return SaveResult{SaveFailure::Write, written.errorNumber};
    }
    return {};
}

// Sync errors that only say the file system has nothing to wait for.
bool cannotSync(int errorNumber) {
    return errorNumber == EINVAL || errorNumber == ENOSYS || errorNumber == EROFS;
}

// Writes a new file beside the replaced one and renames it over it.
SaveResult replaceByRename(const Place& place, const FileHandle& replaced, std::span<const std::byte> bytes,
                           const std::string& seamPath) {
    NewFile created = createBeside(place, replaced, seamPath);
    if (!created.opened.ok()) {
        if (folderRefusesNewFiles(created.opened.errorNumber)) {
            return writeInPlace(replaced, bytes);
        }
        return SaveResult{SaveFailure::Open, created.opened.errorNumber};
    }
    const int folder = place.folder.descriptor();
    const auto failed = [&](int errorNumber) {
        ::unlinkat(folder, created.name.c_str(), 0);
        return SaveResult{SaveFailure::Write, errorNumber};
    };
    const WriteResult written = writeAll(created.opened.handle, bytes);
    if (written.bytesWritten < bytes.size()) {
        return failed(written.errorNumber);
    }
    // On disk before the name moves, so that a crash leaves the old file or the whole new one.
    if (fsync(created.opened.handle.descriptor()) != 0 && !cannotSync(errno)) {
        return failed(errno);
    }
    if (::renameat(folder, created.name.c_str(), folder, place.name.c_str()) != 0) {
        return failed(errno);
    }
    return {};
}

// A file this save made and could not fill goes again, so that a failure leaves no empty file.
void removeMadeFile(const Place& place, const FileHandle& made) {
    if (place.folder.isOpen() && namesFile(place, made)) {
        ::unlinkat(place.folder.descriptor(), place.name.c_str(), 0);
    }
}

SaveResult saveWholeHere(const std::string& path, std::span<const std::byte> bytes,
                         std::optional<FileIdentity> untouchable) {
    bool created = false;
    const OpenedFile target = openSaveTarget(path, path, created);
    if (!target.ok()) {
        return SaveResult{SaveFailure::Open, target.errorNumber};
    }
    // The file that would be written, not a second lookup of its name.
    if (untouchable && identityOf(target.handle.descriptor()) == untouchable) {
        return SaveResult{SaveFailure::Untouchable, 0};
    }
    const Place place = placeOf(target.handle);
    SaveResult saved;
    if (place.errorNumber == 0) {
        saved = replaceByRename(place, target.handle, bytes, path);
    } else if (!created) {
        saved = SaveResult{SaveFailure::Open, place.errorNumber};
    } else {
        saved = writeInPlace(target.handle, bytes);
    }
    if (!saved.ok() && created) {
        removeMadeFile(place, target.handle);
    }
    return saved;
}

std::optional<FileIdentity> identityHere(const std::string& path) {
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
    if (!waitsForFilesAsErrands()) {
        return identityHere(path);
    }
    return askAbout<std::optional<FileIdentity>>(path, std::nullopt, [path] { return identityHere(path); })
        .result.value_or(std::nullopt);
}

SaveResult saveWhole(const std::string& path, std::span<const std::byte> bytes,
                     std::optional<FileIdentity> untouchable) {
    if (const int fault = injectedFileFault(FileOperation::OpenForWriting, path); fault != 0) {
        return SaveResult{SaveFailure::Open, fault};
    }
    if (!waitsForFilesAsErrands()) {
        return saveWholeHere(path, bytes, untouchable);
    }
    const Answer<SaveResult> answer =
        askAbout<SaveResult>(path, SaveResult{SaveFailure::Open, ETIMEDOUT},
                             [path, copy = std::vector<std::byte>(bytes.begin(), bytes.end()), untouchable] {
                                 return saveWholeHere(path, copy, untouchable);
                             });
    return answer.result.value_or(SaveResult{SaveFailure::Open, answer.errorNumber});
}

}  // namespace quillbeck::platform
