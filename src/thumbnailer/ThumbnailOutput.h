#pragma once

#include "platform/files/FileAccess.h"

#include <cstddef>
#include <span>
#include <string>
#include <sys/stat.h>

namespace quillbeck {

// The output named on the command line. Nothing in it changes until it has been checked: a
// regular file that is not the input, or nothing yet. It is made ready before any of the input is
// decoded, so that the work that writes it can run where nothing can be opened by name. The image
// goes into the file at the path itself, never into another file renamed over it, because a
// caller may have made the file and read it through the handle it keeps open.
struct ThumbnailOutput {
    std::string path;
    platform::FileHandle file;  // the output once open: there before, or made by this run
    std::string refusal;        // why the output cannot be one, for the run's line; empty when it can

    bool usable() const { return refusal.empty(); }
};

// Opens the output at `path` for writing, without changing it, where it is a regular file other
// than the input (`input`, its status however its path was reached: the same device and inode
// are the same file, under any name or link). Where nothing is there, the output is made only
// when its image is written. Anything else is refused: a folder, a FIFO, a device, a socket, the
// input itself, a file that cannot be opened for writing. `input` is null where the input is no
// file.
ThumbnailOutput openThumbnailOutput(const std::string& path, const struct stat* input);

// Makes the output ready to be written by a run that can open nothing: an output that was there
// is emptied, so that whatever ends the run from now on leaves no image in it, as a file manager
// that made the file expects; a missing one is made, empty, so that a run that fails leaves it so.
// Gives 0, or the errno value that kept it from being made.
int readyThumbnailOutput(ThumbnailOutput& output);

// Writes the image into the ready output. Where that fails, leaves no part of an image: the
// output is emptied again. Gives 0, or the errno value that stopped it.
int writeThumbnailImage(const ThumbnailOutput& output, std::span<const std::byte> image);

}  // namespace quillbeck
