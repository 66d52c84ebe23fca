#pragma once

#include "platform/files/FileAccess.h"

#include <cstddef>
#include <span>
#include <string>

namespace quillbeck {

// The output, made ready before any of the input is decoded, so that the work that writes it can
// run where no path can be opened. The image goes into the file at the path itself, never into
// another file renamed over it, because a caller may have made the file and read it through the
// handle it keeps open. A file that is there is emptied at once, so that whatever ends the run
// (a crash too) leaves no image in it; a missing one is made only once its image is ready, so
// that a run that fails leaves none.
struct ThumbnailOutput {
    std::string path;
    platform::FileHandle file;       // the output once open: emptied, or made by this run
    platform::FileHandle directory;  // where a missing output is to be made, as `name`
    std::string name;
    // Holds the number the output to be made will have, for a run that confines itself: the
    // lowest free descriptor once the reservation goes.
    platform::FileHandle reserved;
    int errorNumber = 0;  // why it cannot be written; the run reports it only once it has an image

    bool toBeMade() const { return directory.isOpen(); }
};

ThumbnailOutput openThumbnailOutput(const std::string& path);

// For a run about to confine itself: the descriptor the output to be made will have, reserved
// until makeThumbnailOutput. -1 when none is to be made, or it could not be reserved (the output
// then cannot be made, and errorNumber says why).
int reserveOutputDescriptor(ThumbnailOutput& output);

// Makes the missing output, with the reserved descriptor where there is one. Gives 0, or the
// errno value that stopped it.
int makeThumbnailOutput(ThumbnailOutput& output);

// Writes the image into the open output; where that fails, empties it again. Gives 0, or the
// errno value that stopped it.
int writeThumbnailImage(const ThumbnailOutput& output, std::span<const std::byte> image);

// Leaves no image at `path`: a file there is emptied, where there is none none is made.
// Safe to call from a signal handler.
void leaveNoImage(const char* path) noexcept;

}  // namespace quillbeck
