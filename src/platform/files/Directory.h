#pragma once

#include "platform/files/Errands.h"

#include <chrono>
#include <dirent.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The process's current directory and directory listings, as the browsing controls use them.
// Paths and names are bytes exactly as the file system stores them.
namespace quillbeck::platform {

// The current directory as the system reports it; none when it cannot be read (for instance
// when it has been removed).
std::optional<std::string> currentDirectory();

// How long a listing may take in all, however steadily its names come: a local folder of a
// million files is read in a second or two, a slow share's in a few more.
inline constexpr std::chrono::seconds kListingLimit{30};
// The most entries a listing reads, and the most bytes of names it keeps: twice the largest
// folders users keep (a million files), and as many bytes as that many long names take. A folder
// that gives more (a share that answers names without end) is given up with EOVERFLOW and no
// names, so that the memory it takes stays bounded.
inline constexpr std::size_t kMostEntriesListed = std::size_t{1} << 21;
inline constexpr std::size_t kMostNameBytesListed = std::size_t{128} << 20;

// What the file at `path` is (links followed): its mode, or the errno value that kept it from
// being seen. It is asked as an errand (Errands.h): ETIMEDOUT when its file system did not answer
// within kAnswerLimit, or is known not to answer.
struct PathStatus {
    mode_t mode = 0;
    int errorNumber = 0;
    bool seen() const { return errorNumber == 0; }
};
PathStatus statusOf(const std::string& path);

// Makes `path` the current directory and returns it as the system then reports it. The change is
// made as an errand (Errands.h): it raises EInOutError when the change fails, with ETIMEDOUT's
// message when the file system did not answer within kAnswerLimit or is known not to answer, and
// EAGAIN's when no thread could be made to ask it; the current directory is then what it was
// before. A change that the file system makes after its caller has given up on it is undone.
std::string changeDirectory(const std::string& path);

// The current directory at one moment, to go back to; it is held open, so that it can be gone
// back to even when its path no longer leads there.
class CurrentDirectoryMark {
public:
    CurrentDirectoryMark();
    ~CurrentDirectoryMark();
    CurrentDirectoryMark(const CurrentDirectoryMark&) = delete;
    CurrentDirectoryMark& operator=(const CurrentDirectoryMark&) = delete;

    // Makes the marked directory the current one again, as changeDirectory makes a change; false
    // when that fails.
    bool returnTo() const;

private:
    std::string path_;
    int descriptor_;
};

// What a directory entry is, for the lists.
enum class EntryKind {
    Directory,  // a directory, or a link to one
    File,       // a regular file, or a link to one
    System,     // anything else: devices, sockets, FIFOs, dangling links
};

// The names of the entries of `path` that are of `kind` and not hidden (a hidden name begins
// with "."), in the order the directory gives them. None when the directory cannot be opened;
// when reading stops part way, the names read until then.
std::optional<std::vector<std::string>> listDirectory(const std::string& path, EntryKind kind);

// As listDirectory, and the errno value that stopped the listing: 0 when the directory was read
// to its end, else what kept it from being opened (the names then are none) or from being read
// on (the names then are those read until then). The listing is read as an errand (Errands.h):
// a file system that gives no next entry for kAnswerLimit (a share whose server has gone away),
// or a listing that takes longer than kListingLimit, stops it with ETIMEDOUT and no names; more
// than kMostEntriesListed entries or kMostNameBytesListed bytes of names stop it with EOVERFLOW
// and no names. A link whose kind cannot be had within kAnswerLimit (a link into a share that
// does not answer) keeps the rest of the folder from nothing: it is listed as a file, as the
// file list lists every name it cannot rule out, and left out of the directories.
struct DirectoryListing {
    std::vector<std::string> names;
    int errorNumber = 0;
};
DirectoryListing readDirectory(const std::string& path, EntryKind kind);

// A directory opened for reading its entries, closed when it goes. It is opened as every file
// is, as a FileHandle, whose descriptor the entry stream then takes over.
class DirectoryStream {
public:
    // None when the directory cannot be opened; errno says why.
    static std::optional<DirectoryStream> open(const std::string& path);

    // The next entry ("." and ".." among them); none at the end or when reading fails, which
    // failed() then tells.
    const dirent* next();
    // The errno value of the last read that failed, or 0.
    int failed() const { return failure_; }
    int descriptor() const;

private:
    struct Closer {
        void operator()(DIR* stream) const;
    };
    explicit DirectoryStream(DIR* stream) : stream_(stream) {}
    std::unique_ptr<DIR, Closer> stream_;
    int failure_ = 0;
};

}  // namespace quillbeck::platform
