#pragma once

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

// Makes `path` the current directory and returns it as the system then reports it. Raises
// EInOutError when the change fails; the current directory is then what it was before.
std::string changeDirectory(const std::string& path);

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

// A directory opened for reading its entries, closed when it goes. It is opened as every file
// is, as a FileHandle, whose descriptor the entry stream then takes over.
class DirectoryStream {
public:
    // None when the directory cannot be opened; errno says why.
    static std::optional<DirectoryStream> open(const std::string& path);

    // The next entry ("." and ".." among them); none at the end or when reading fails.
    const dirent* next();
    int descriptor() const;

private:
    struct Closer {
        void operator()(DIR* stream) const;
    };
    explicit DirectoryStream(DIR* stream) : stream_(stream) {}
    std::unique_ptr<DIR, Closer> stream_;
};

}  // namespace quillbeck::platform
