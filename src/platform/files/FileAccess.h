#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace quillbeck::platform {

// An open file descriptor that is closed when the handle goes, on every path.
class FileHandle {
public:
    FileHandle() = default;
    // `path` is kept only to name the file to the test seam of FileFaults.h.
    explicit FileHandle(int descriptor, std::string path = {})
        : descriptor_(descriptor), path_(std::move(path)) {}
    ~FileHandle() { close(); }
    FileHandle(FileHandle&& other) noexcept
        : descriptor_(other.descriptor_),
          path_(std::move(other.path_)),
          mountPoint_(std::move(other.mountPoint_)) {
        other.descriptor_ = -1;
    }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    const std::string& path() const { return path_; }
    // The mount the file was opened on by an errand (Errands.h), or none. The calls on it that a
    // thread waiting for files as errands makes, its closing among them, are errands too.
    const std::string& mountPoint() const { return mountPoint_; }
    void setMountPoint(std::string mountPoint) { mountPoint_ = std::move(mountPoint); }
    void close();
    // Gives the descriptor up to a new owner (fdopendir, for one); the handle then holds none.
    int release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_ = -1;
    std::string path_;
    std::string mountPoint_;
};

// An open file, or the errno value that kept it from opening.
struct OpenedFile {
    FileHandle handle;
    int errorNumber = 0;
    bool ok() const { return handle.isOpen(); }
};

// The calls below that open, read, look at or save a file are made as errands (Errands.h) when
// the calling thread waits for files as errands: they then fail with ETIMEDOUT when the file
// system does not answer within kAnswerLimit, or is known not to answer, and with EAGAIN when no
// thread can be made to ask it. A save given up on may still be completed later by its errand.

// Whether, while it lives, a file call of the calling thread made as an errand came to nothing
// for want of an answer: a reader that gives "nothing" for every failure (the program icon
// extractor) cannot say why, and the window tells the user.
class UnansweredFileCalls {
public:
    UnansweredFileCalls();
    // ETIMEDOUT or EAGAIN for the last such call since it was made, or 0.
    int failure() const;

private:
    std::uint64_t before_;
};

// Opens a file for reading its bytes. Does not block on a FIFO or a device that waits for a
// writer; a directory is refused with EISDIR. Paths are bytes, passed to the system as they are.
OpenedFile openForReading(const std::string& path);

// Opens a file for loading it whole: as openForReading, then a shared lock on the whole file,
// which fails while another holder has an exclusive one (that is, has the file open for writing).
// On a file system that keeps no locks (ENOLCK: NFS without its lock daemon, some FUSE shares)
// the file is read without one, as nobody there can hold one against it either.
OpenedFile openForLoading(const std::string& path);

// The size of an open file, as the system states it now.
std::optional<std::uint64_t> fileSize(const FileHandle& file);

// Exactly `count` bytes at `offset`, or nothing when the file holds fewer there or the read fails.
std::optional<std::vector<std::byte>> readAt(const FileHandle& file, std::uint64_t offset, std::size_t count);
// The same within a size the file had (from fileSize): the range is checked against it, not
// against the size the system states now, which saves a call of the system for each read of a
// file read in many small pieces. A file that has since shrunk reads as nothing where it ends.
std::optional<std::vector<std::byte>> readAtWithin(const FileHandle& file, std::uint64_t offset,
                                                   std::size_t count, std::uint64_t sizeKnown);

enum class ReadFailure { None, Open, ShortRead, TooLarge };

// The bytes of a small file under /proc or /sys (which answer at once, and are read here, never
// as an errand), read from its start until it ends, as those files state no size; and which step failed, if
// one did: it did not open, a read failed before the end, or it holds more than the limit. The file is open
// only inside the call.
struct SmallFile {
    std::vector<std::byte> bytes;
    ReadFailure failure = ReadFailure::None;
    int errorNumber = 0;
    bool ok() const { return failure == ReadFailure::None; }
    std::string text() const;
};
SmallFile readSmallFile(const std::string& path, std::size_t limit);

// What a write achieved: all bytes, or how many before the errno value stopped it.
struct WriteResult {
    std::size_t bytesWritten = 0;
    int errorNumber = 0;
};
// Writes all bytes, going on after partial writes, until they are written or a write fails.
WriteResult writeAll(const FileHandle& file, std::span<const std::byte> bytes);

// A file as the system tells one file from another, whatever name reaches it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The file that `path` names, links followed; none when it cannot be looked at.
std::optional<FileIdentity> identityOf(const std::string& path);

// Which step of a save failed: the target could not be opened or created (Open), it is the file
// the save must never write (Untouchable), or its new bytes could not be written and put in its
// place (Write).
enum class SaveFailure { None, Open, Untouchable, Write };
struct SaveResult {
    SaveFailure failure = SaveFailure::None;
    int errorNumber = 0;
    bool ok() const { return failure == SaveFailure::None; }
};

// Saves `bytes` as the file at `path` so that a failure part of the way (a full disk, a file
// size limit, an I/O error) leaves the file that was there whole: the bytes are written to a new
// hidden file beside it, which is then renamed over it. The kernel resolves `path`, so every
// protection it gives to links applies (fs.protected_symlinks, its limit on links in a path); a
// link is followed to the file it names, the new file is made in that file's folder, and the
// link stays a link. A missing file is made (mode 0644 before the umask); one this save made and
// could not fill is removed again. Only a regular file is written; anything else is refused
// (EINVAL, a directory EISDIR) before it is opened. A file another holder has open (a lock on it)
// is refused and left as it was; the new file keeps the old one's permissions. Where its folder
// takes no new file but the file itself may be written, the file is emptied and written in place.
// `untouchable` is a file the save must never write, however `path` leads to it: it is compared
// with the file opened, not with a second lookup of the name.
SaveResult saveWhole(const std::string& path, std::span<const std::byte> bytes,
                     std::optional<FileIdentity> untouchable = std::nullopt);

}  // namespace quillbeck::platform
