#pragma once

#include "platform/files/FileAccess.h"

#include <cstddef>
#include <span>
#include <string>

namespace quillbeck {

// The output, opened before any of the input is decoded, so that the work that writes it can run
// where no path can be opened. The image goes into the file at the path itself: it is created
// when missing, else emptied and written in place. It is never replaced by another file (no
// rename), because a caller may have made the file and read it through the handle it keeps open.
struct ThumbnailOutput {
    platform::FileHandle file;
    bool created = false;  // made by this run, so a failed run removes it again
    int errorNumber = 0;   // why it could not be opened; the run reports it only once it has an image
};

ThumbnailOutput openThumbnailOutput(const std::string& path);

// Writes the image into the opened output. Gives 0, or the errno value that stopped it.
int writeThumbnailImage(const ThumbnailOutput& output, std::span<const std::byte> image);

// Leaves no image at `path`: a file there is emptied, where there is none none is made.
// Safe to call from a signal handler.
void leaveNoImage(const char* path) noexcept;

// Leaves no image in the output: removed when this run made it, else emptied. Safe to call from a
// signal handler.
void leaveNoImage(const char* path, int descriptor, bool created) noexcept;

}  // namespace quillbeck
