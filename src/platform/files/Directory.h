#pragma once

#include <chrono>
#include <dirent.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The process's current directory and directory listings, as the browsing controls use them.
// Paths and names are bytes exactly as the file system stores them.
namespace quillbeck::platform {

// The current directory as the system reports it; none when it cannot be read (for instance
// when it has been removed).
std::optional<std::string> currentDirectory();

// How long changing the current directory waits for the file system to answer at all, and a
// listing for its next entry: a local one answers at once, a network share that is up within a
// fraction of this.
inline constexpr std::chrono::milliseconds kDirectoryAnswerLimit{3000};

// Whether the file system behind `path` answers a look at it within `limit`, whatever it says
// (that the path is missing is an answer). A share whose server has gone away does not answer.
bool answersWithin(const std::string& path, std::chrono::milliseconds limit);

// Makes `path` the current directory and returns it as the system then reports it. Raises
// EInOutError when the change fails, with ETIMEDOUT's message when the file system did not
// answer within kDirectoryAnswerLimit; the current directory is then what it was before.
std::string changeDirectory(const std::string& path);

// The current directory at one moment, to go back to; it is held open, so that it can be gone
// back to even when its path no longer leads there.
class CurrentDirectoryMark {
public:
    CurrentDirectoryMark();
    ~CurrentDirectoryMark();
    CurrentDirectoryMark(const CurrentDirectoryMark&) = delete;
    CurrentDirectoryMark& operator=(const CurrentDirectoryMark&) = delete;

    // Makes the marked directory the current one again; false when that fails.
    bool returnTo() const;

private:
    int descriptor_;
};

// What a directory entry is, for the lists.
enum class EntryKind {
    Directory,  // a directory, or a link to one
    File,       // a regular file, or a link to one
    System,     // anything else: devices, sockets, FIFOs, dangling links
};

// The names of the entries of `path` that are of `kind` and not hidden (a hidden name begins
// with "."), in the order the
// directory gives them. None when the directory cannot be opened; when reading stops part way,
// the names read until then.
std::optional<std::vector<std::string>> listDirectory(const std::string& path, EntryKind kind);

// As listDirectory, and the errno value that stopped the listing: 0 when the directory was read
// to its end, else what kept it from being opened (the names then are none) or from being read
// on (the names then are those read until then). A file system that gives no next entry for
// kDirectoryAnswerLimit (a share whose server has gone away) stops it with ETIMEDOUT and no names.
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
