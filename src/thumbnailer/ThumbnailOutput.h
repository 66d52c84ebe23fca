#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace quillbeck {

// Writes the image into the file at `path` itself: created when missing, else emptied and
// written in place. It is never replaced by another file (no rename), because a caller may have
// made the file and read it through the handle it keeps open. Gives 0, or the errno value that
// stopped it; then no image is left there (see leaveNoImage).
int writeThumbnailFile(const std::string& path, std::span<const std::byte> image);

// Leaves no image at `path`: a file there is emptied, where there is none none is made.
// Safe to call from a signal handler.
void leaveNoImage(const char* path) noexcept;

}  // namespace quillbeck
