#include "platform/files/Directory.h"

#include "platform/files/FileAccess.h"
#include "platform/files/FileFaults.h"
#include "platform/files/InOutError.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quillbeck::platform {

namespace {

using Clock = std::chrono::steady_clock;

bool isHidden(std::string_view name) {
    return name.starts_with('.');  // "." and ".." among them
}

bool holdsNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

std::optional<std::string> workingDirectory() {
    std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
    if (!path) {
        return std::nullopt;
    }
    return std::string(path.get());
}

EntryKind kindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) {
        return EntryKind::Directory;
    }
    return S_ISREG(mode) ? EntryKind::File : EntryKind::System;
}

// The directory the lists show, held open: a change that a file system made after its caller
// had given up on it is undone by going back there. It is the directory last entered through
// changeDirectory, or the current directory when it was first asked for.
class KeptDirectory {
public:
    // Called on the caller's thread before any change, so that there is something to go back to.
    void holdCurrentOnce() {
        const std::lock_guard lock(mutex_);
        if (!held_.isOpen()) {
            held_ = FileHandle(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
    }

    void keep(FileHandle directory) {
        const std::lock_guard lock(mutex_);
        held_ = std::move(directory);
        ++changes_;
    }

    // Goes back, and again while the kept directory changed meanwhile. The going back may itself
    // wait on a file system, so the lock is not held while it is made.
    void goBack() {
        constexpr int kMostTries = 8;
        for (int tries = 0; tries < kMostTries; ++tries) {
            FileHandle held;
            std::uint64_t changes = 0;
            {
                const std::lock_guard lock(mutex_);
                if (!held_.isOpen()) {
                    return;
                }
                held = FileHandle(::fcntl(held_.descriptor(), F_DUPFD_CLOEXEC, 0));
                changes = changes_;
            }
            if (held.isOpen()) {
                // Best effort: where the folder cannot be gone back to, the next change says so.
                [[maybe_unused]] const int wentBack = ::fchdir(held.descriptor());
            }
            const std::lock_guard lock(mutex_);
            if (changes == changes_) {
                return;
            }
        }
    }

private:
    std::mutex mutex_;
    FileHandle held_;
    std::uint64_t changes_ = 0;
};

KeptDirectory& keptDirectory() {
    static KeptDirectory kept;
    return kept;
}

struct Entered {
    std::string path;
    int errorNumber = 0;
};

// Enters the directory on the errand's thread: the current directory is the process's, so the
// change made there is the change. The directory is opened first and entered by its descriptor,
// which is then kept: the directory entered, whatever its path has come to lead to meanwhile.
Entered enterOnErrand(const std::string& path, int descriptor, Errand& errand) {
    if (!errand.mayAsk(path)) {
        return {{}, ETIMEDOUT};
    }
    FileHandle directory(descriptor >= 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0)
                                         : ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const bool entered = directory.isOpen() && ::fchdir(directory.descriptor()) == 0;
    const int failure = errno;
    errand.answered();
    if (!entered) {
        return {{}, failure};
    }
    Entered now{workingDirectory().value_or(std::string()), 0};
    // Entered but not readable back (removed at once, or too deep): the change is undone, so that
    // the current directory stays the one the lists show.
    if (now.path.empty()) {
        now.errorNumber = errno != 0 ? errno : ENOENT;
    }
    const bool kept = errand.deliver([&] {
        if (now.errorNumber == 0) {
            keptDirectory().keep(std::move(directory));
        }
    });
    if (!kept || now.errorNumber != 0) {
        keptDirectory().goBack();
    }
    return now;
}

// The change as an errand; the errno value of a failure, or 0 with `entered` set.
int enterAsErrand(const std::string& path, int descriptor, std::string& entered) {
    keptDirectory().holdCurrentOnce();
    std::shared_ptr<FileHandle> own;
    if (descriptor >= 0) {
        own = std::make_shared<FileHandle>(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    }
    const Answer<Entered> answer = askWithin<Entered>(
        [path, own](Errand& errand) { return enterOnErrand(path, own ? own->descriptor() : -1, errand); });
    if (!answer.result) {
        return answer.errorNumber;
    }
    entered = answer.result->path;
    return answer.result->errorNumber;
}

// --- Listing -------------------------------------------------------------------------------------

// An entry whose kind its directory does not tell (a link, or a file system that leaves types
// out): asked for once the names are read.
struct Unsure {
    std::size_t index;   // in the names
    unsigned char type;  // DT_LNK or DT_UNKNOWN
};

struct ReadName {
    std::string name;
    EntryKind kind;
    std::optional<unsigned char> unsureType;
};

// What tells whether a folder has changed since it was read.
struct FolderStamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};

    static FolderStamp of(const struct stat& folder) {
        return {folder.st_dev, folder.st_ino, folder.st_mtim, folder.st_ctim};
    }
    bool operator==(const FolderStamp& other) const {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return device == other.device && inode == other.inode && same(modified, other.modified) &&
               same(changed, other.changed);
    }
};

// A listing that its caller and the errands reading it share. It holds the names of both lists:
// the directory list and the file list list one folder one after the other, and it is read once
// for both. The first errand reads the names and goes on to the kinds of the unsure ones; when it
// is left waiting on one of those (a link into a share that does not answer), a new errand goes on
// from the next. An errand reads and writes the listing only inside Errand::deliver, so never once
// it has been given up, and the caller only while no errand that has not been given up runs.
struct SharedListing {
    explicit SharedListing(std::string folder) : path(std::move(folder)) {}

    const std::string path;
    // Set once, by the first errand, with the names.
    std::string folder;  // the path without links, which links in the folder are followed from
    std::string folderMount;
    FileHandle descriptor;
    std::optional<FolderStamp> stamp;

    std::vector<std::string> names;  // directories, files, and the unsure ones
    std::vector<EntryKind> kinds;    // of each name; an unsure one's is found later
    std::vector<Unsure> unsure;
    std::vector<std::optional<EntryKind>> found;  // for the first unsure ones; none: not had in time
    std::size_t nameBytes = 0;
    int errorNumber = 0;
    bool namesRead = false;
};

// The entries are handed to the caller's side in batches, so that an errand left waiting holds
// no more than one batch of names.
constexpr std::size_t kNamesPerBatch = 4096;

std::optional<unsigned char> unsureType(unsigned char type) {
    return type == DT_LNK || type == DT_UNKNOWN ? std::optional(type) : std::nullopt;
}

EntryKind kindOfType(unsigned char type) {
    switch (type) {
        case DT_DIR:
            return EntryKind::Directory;
        case DT_REG:
            return EntryKind::File;
        default:
            return EntryKind::System;
    }
}

// A guess from the directory's own size, so that the names of a large directory are not copied
// again and again while their list grows; a directory entry takes some 20 to 40 bytes on disk.
std::size_t likelyEntryCount(const struct stat& folder) {
    constexpr std::size_t kBytesPerEntry = 32;
    if (folder.st_size <= 0) {
        return 0;
    }
    return std::min(static_cast<std::size_t>(folder.st_size) / kBytesPerEntry, kMostEntriesListed);
}

void stopListing(SharedListing& listing, int errorNumber, Errand& errand) {
    errand.deliver([&] {
        listing.errorNumber = errorNumber;
        std::vector<std::string>().swap(listing.names);
        listing.kinds.clear();
        listing.unsure.clear();
    });
}

// False when the errand has been given up, or the listing has grown past its bounds.
bool handOver(SharedListing& listing, std::vector<ReadName>& batch, Errand& errand) {
    bool tooLarge = false;
    const bool handed = errand.deliver([&] {
        for (ReadName& read : batch) {
            listing.nameBytes += read.name.size();
            if (read.unsureType) {
                listing.unsure.push_back({listing.names.size(), *read.unsureType});
            }
            listing.names.push_back(std::move(read.name));
            listing.kinds.push_back(read.kind);
        }
        tooLarge = listing.nameBytes > kMostNameBytesListed;
    });
    batch.clear();
    if (handed && tooLarge) {
        stopListing(listing, EOVERFLOW, errand);
    }
    return handed && !tooLarge;
}

// Reads the names of directories, files and unsure entries; false when the listing went no
// further.
bool readNames(SharedListing& listing, Errand& errand) {
    if (!errand.mayAsk(listing.path)) {
        stopListing(listing, ETIMEDOUT, errand);
        return false;
    }
    const std::string folder = errand.placeReached();
    auto directory = DirectoryStream::open(listing.path);
    if (!directory) {
        const int failure = errno;
        errand.answered();
        stopListing(listing, failure, errand);
        return false;
    }
    struct stat own = {};
    const bool stamped = ::fstat(directory->descriptor(), &own) == 0;
    if (!errand.deliver([&] {
            listing.names.reserve(stamped ? likelyEntryCount(own) : 0);
            if (stamped) {
                listing.stamp = FolderStamp::of(own);
            }
        })) {
        return false;
    }
    std::vector<ReadName> batch;
    batch.reserve(kNamesPerBatch);
    std::size_t entriesRead = 0;
    while (const dirent* entry = directory->next()) {
        errand.progressed();
        if (errand.givenUp()) {
            errand.answered();
            return false;
        }
        if (++entriesRead > kMostEntriesListed) {
            errand.answered();
            stopListing(listing, EOVERFLOW, errand);
            return false;
        }
        if (isHidden(entry->d_name)) {
            continue;
        }
        const std::optional<unsigned char> unsure = unsureType(entry->d_type);
        const EntryKind kind = kindOfType(entry->d_type);
        if (unsure || kind != EntryKind::System) {
            batch.push_back({entry->d_name, kind, unsure});
        }
        if (batch.size() == kNamesPerBatch && !handOver(listing, batch, errand)) {
            errand.answered();
            return false;
        }
    }
    const int stopped = directory->failed();
    errand.answered();
    if (!handOver(listing, batch, errand)) {
        return false;
    }
    FileHandle kept(::fcntl(directory->descriptor(), F_DUPFD_CLOEXEC, 0));
    return errand.deliver([&] {
        listing.errorNumber = stopped;
        listing.namesRead = true;
        listing.folder = folder;
        listing.folderMount = errand.mountAsked();
        listing.descriptor = std::move(kept);
    });
}

// The kind of an unsure entry; none when it cannot be had in time. Automount points are not
// triggered: listing a directory must not mount anything.
std::optional<EntryKind> kindOfUnsure(const SharedListing& listing, const std::string& name,
                                      unsigned char type, Errand& errand) {
    const int folder = listing.descriptor.descriptor();
    if (type == DT_UNKNOWN) {
        if (!errand.mayAskMount(listing.folderMount)) {
            return std::nullopt;
        }
        struct stat own = {};
        const bool seen = ::fstatat(folder, name.c_str(), &own, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0;
        errand.answered();
        if (!seen) {
            return EntryKind::System;
        }
        if (!S_ISLNK(own.st_mode)) {
            return kindOfMode(own.st_mode);
        }
    }
    if (!errand.mayAsk(name, listing.folder)) {
        return std::nullopt;
    }
    struct stat target = {};
    const bool reached = ::fstatat(folder, name.c_str(), &target, AT_NO_AUTOMOUNT) == 0;
    errand.answered();
    return reached ? kindOfMode(target.st_mode) : EntryKind::System;  // a dangling link
}

void findUnsureKinds(SharedListing& listing, std::size_t from, Errand& errand) {
    for (std::size_t next = from;; ++next) {
        std::optional<std::pair<std::string, unsigned char>> entry;
        // The folder is let go of here once its last entry is done, on this thread: closing a
        // folder of a drive that FUSE serves waits for the file system's answer.
        if (!errand.deliver([&] {
                if (next < listing.unsure.size()) {
                    const Unsure& unsure = listing.unsure[next];
                    entry.emplace(listing.names[unsure.index], unsure.type);
                } else {
                    listing.descriptor.close();
                }
            }) ||
            !entry) {
            return;
        }
        const std::optional<EntryKind> kind = kindOfUnsure(listing, entry->first, entry->second, errand);
        errand.progressed();
        if (!errand.deliver([&] { listing.found.push_back(kind); })) {
            return;
        }
    }
}

void readListing(SharedListing& listing, Errand& errand) {
    if (readNames(listing, errand)) {
        findUnsureKinds(listing, 0, errand);
    }
}

// Both lists of one reading of a folder.
struct FolderListings {
    DirectoryListing directories;
    DirectoryListing files;
    std::optional<FolderStamp> stamp;

    DirectoryListing& of(EntryKind kind) { return kind == EntryKind::Directory ? directories : files; }
};

FolderListings failedListings(int errorNumber, std::optional<FolderStamp> stamp = std::nullopt) {
    return FolderListings{{{}, errorNumber}, {{}, errorNumber}, stamp};
}

// An unsure entry whose kind was not had in time is listed as a file: the file list lists every
// name it cannot rule out, and the directory list only folders that can be entered.
FolderListings listingsOf(SharedListing& listing) {
    if (listing.errorNumber != 0 && !listing.namesRead) {
        return failedListings(listing.errorNumber, listing.stamp);
    }
    for (std::size_t i = 0; i < listing.unsure.size(); ++i) {
        const std::optional<EntryKind> found = i < listing.found.size() ? listing.found[i] : std::nullopt;
        listing.kinds[listing.unsure[i].index] = found.value_or(EntryKind::File);
    }
    // The files, most of a large folder, stay where they are; the directories are taken out.
    FolderListings both{{{}, listing.errorNumber}, {{}, listing.errorNumber}, listing.stamp};
    std::vector<std::string>& names = listing.names;
    std::size_t files = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (listing.kinds[i] == EntryKind::Directory) {
            both.directories.names.push_back(std::move(names[i]));
        } else if (listing.kinds[i] == EntryKind::File) {
            if (files != i) {
                names[files] = std::move(names[i]);
            }
            ++files;
        }
    }
    names.resize(files);
    both.files.names = std::move(names);
    return both;
}

// Waits for the errands that read the listing. An errand left waiting on the kind of one unsure
// entry costs that entry its kind, and a new one goes on from the next; one left waiting on the
// folder itself, or names that take too long to read, cost the whole listing; kinds that take
// too long to find are not had in time.
FolderListings readAsErrands(const std::string& path) {
    auto listing = std::make_shared<SharedListing>(path);
    const Clock::time_point deadline = Clock::now() + kListingLimit;
    auto state = newErrandState();
    if (!startErrand(state, [listing](Errand& errand) { readListing(*listing, errand); })) {
        return failedListings(EAGAIN);
    }
    for (;;) {
        const WaitEnd end = waitForErrand(*state, kAnswerLimit, deadline);
        if (end == WaitEnd::Done || giveUpErrand(*state)) {
            break;
        }
        if (!listing->namesRead) {
            std::vector<std::string>().swap(listing->names);
            return failedListings(ETIMEDOUT);
        }
        if (end == WaitEnd::TooLong) {
            break;  // the kinds not had by now are not had in time
        }
        listing->found.push_back(std::nullopt);
        state = newErrandState();
        if (!startErrand(state, [listing, from = listing->found.size()](Errand& errand) {
                findUnsureKinds(*listing, from, errand);
            })) {
            break;  // none of the rest had in time
        }
    }
    return listingsOf(*listing);
}

// Whether the folder is still the one the stamp was taken of, as it was then.
bool unchangedSince(const std::string& path, const FolderStamp& stamp) {
    const Answer<bool> same = askAbout<bool>(path, false, [path, stamp] {
        struct stat now = {};
        return ::stat(path.c_str(), &now) == 0 && FolderStamp::of(now) == stamp;
    });
    return same.result.value_or(false);
}

// The other list's names from a folder's last reading, kept for the other list, which lists the
// same folder right after; once taken, or once another folder is read, they are gone. They are
// taken only while the folder has not changed since.
class OtherListing {
public:
    void keep(const std::string& path, EntryKind kind, DirectoryListing listing,
              std::optional<FolderStamp> stamp) {
        path_ = path;
        kind_ = kind;
        listing_ = std::move(listing);
        stamp_ = stamp;
    }

    std::optional<DirectoryListing> take(const std::string& path, EntryKind kind) {
        std::optional<DirectoryListing> kept = std::move(listing_);
        listing_.reset();
        if (!kept || path != path_ || kind != kind_) {
            return std::nullopt;
        }
        // A reading that gave nothing stands as it is: asking the folder again would cost as much.
        if (kept->errorNumber != 0 && kept->names.empty()) {
            return kept;
        }
        return stamp_ && unchangedSince(path, *stamp_) ? std::move(kept) : std::nullopt;
    }

private:
    std::string path_;
    EntryKind kind_ = EntryKind::File;
    std::optional<DirectoryListing> listing_;
    std::optional<FolderStamp> stamp_;
};

OtherListing& otherListing() {
    static OtherListing kept;
    return kept;
}

// The folders that gave more names than a listing keeps, each as it was then. While one has not
// changed, reading it again would only come to the same end after as long (a share that answers
// names without end answers them again), so it is answered at once.
class TooLargeFolders {
public:
    void note(const std::string& path, const FolderStamp& stamp) {
        constexpr std::size_t kMostRemembered = 16;
        if (folders_.size() >= kMostRemembered) {
            folders_.clear();
        }
        folders_.insert_or_assign(path, stamp);
    }

    bool holds(const std::string& path) {
        const auto found = folders_.find(path);
        if (found == folders_.end()) {
            return false;
        }
        if (unchangedSince(path, found->second)) {
            return true;
        }
        folders_.erase(found);
        return false;
    }

private:
    std::map<std::string, FolderStamp> folders_;
};

TooLargeFolders& tooLargeFolders() {
    static TooLargeFolders known;
    return known;
}

}  // namespace

std::optional<std::string> currentDirectory() {
    return workingDirectory();
}

PathStatus statusOf(const std::string& path) {
    if (holdsNul(path)) {
        return PathStatus{0, ENOENT};
    }
    const Answer<PathStatus> answer = askAbout<PathStatus>(path, PathStatus{0, ETIMEDOUT}, [path] {
        struct stat status = {};
        return ::stat(path.c_str(), &status) == 0 ? PathStatus{status.st_mode, 0} : PathStatus{0, errno};
    });
    return answer.result.value_or(PathStatus{0, answer.errorNumber});
}

std::string changeDirectory(const std::string& path) {
    if (const int fault = injectedFileFault(FileOperation::ChangeDirectory, path)) {
        throwInOutError(fault, path);
    }
    if (holdsNul(path)) {
        throwInOutError(ENOENT, path);  // no name on disk holds a NUL byte
    }
    std::string entered;
    if (const int failure = enterAsErrand(path, -1, entered); failure != 0) {
        throwInOutError(failure, path);
    }
    return entered;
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
    if (std::optional<DirectoryListing> kept = otherListing().take(path, kind)) {
        return std::move(*kept);
    }
    if (tooLargeFolders().holds(path)) {
        return DirectoryListing{{}, EOVERFLOW};
    }
    FolderListings both = readAsErrands(path);
    if (both.files.errorNumber == EOVERFLOW && both.stamp) {
        tooLargeFolders().note(path, *both.stamp);
    }
    const EntryKind other = kind == EntryKind::Directory ? EntryKind::File : EntryKind::Directory;
    otherListing().keep(path, other, std::move(both.of(other)), both.stamp);
    return std::move(both.of(kind));
}

CurrentDirectoryMark::CurrentDirectoryMark()
    : path_(workingDirectory().value_or(std::string())),
      descriptor_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

CurrentDirectoryMark::~CurrentDirectoryMark() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

bool CurrentDirectoryMark::returnTo() const {
    std::string entered;
    return descriptor_ >= 0 && enterAsErrand(path_, descriptor_, entered) == 0;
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
