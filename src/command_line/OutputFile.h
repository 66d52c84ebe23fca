#pragma once

#include "platform/files/FileAccess.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillbeck {

// The output file named on a command line, of the thumbnailer or the extractor. Nothing in it
// changes until it has been checked: a regular file that is not the input, or nothing yet. It is
// open, or made, before any of the input is decoded, so that the work that writes it can run
// where nothing can be opened by name. What is written goes into the file at the path itself,
// never into another file renamed over it: a confined run can rename nothing, and a file manager
// that made the file reads it through the handle it keeps open.
struct OutputFile {
    std::string path;
    platform::FileHandle file;  // the output once open: there before, or made by this run
    std::string refusal;        // why the output cannot be one, for the run's line; empty when it can
    // The largest file this process may write (ulimit -f), read while it still may ask.
    std::uint64_t sizeLimit = UINT64_MAX;

    bool usable() const { return refusal.empty(); }
};

// Opens the output at `path` for writing, without changing it, where it is a regular file other
// than the input (`input`, its open descriptor, or -1 where the input is no file: the same device
// and inode are the same file, under any name or link). Where nothing is there, it is made, empty,
// with mode 0666 less the umask, as any program a user runs makes files; never where a file, or a
// link to nothing, appeared at the path in the meantime. Anything else is refused, with a reason
// that names what would have been written (`content`: "thumbnail", "icon"): a folder, a FIFO, a
// device, a socket, the input itself, a file that cannot be opened for writing or made. What is
// there is looked at through a handle that opens nothing, and only that same file is then opened
// for writing: a FIFO or a device put at the path meanwhile is never opened.
OutputFile openOutputFile(const std::string& path, int input, std::string_view content);

// Writes `bytes` as the whole of the output, from its start, and cuts off whatever was there
// beyond them. Before the first byte, the room for all of them is taken: where the file system
// has none, or the file would pass the file size limit, the output is left as it was. Where the
// file system cannot set room aside, it must state enough free space for the whole file, unless
// it states no size at all. A write that fails after that (an I/O error) leaves no part of a
// file: the output is emptied. Gives 0, or the errno value that stopped it.
int writeWholeOutput(const OutputFile& output, std::span<const std::byte> bytes);

// Whether two open descriptors are one file: the same device and inode.
bool isSameOpenFile(int first, int second);

}  // namespace quillbeck
