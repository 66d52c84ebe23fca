#pragma once

#include "icons/IconContainer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillbeck {

// The most bytes an icon file written from one group may hold: a group of real images, each of
// at most kMaxResourceBytes, is far smaller; a group that states the same large image hundreds
// of times is not written.
inline constexpr std::uint64_t kMostExtractedBytes = std::uint64_t{64} << 20;

enum class ExportFailure { None, Unreadable, TooLarge, Malformed, OutOfResources };

struct ExportedFile {
    std::vector<std::byte> bytes;
    ExportFailure failure = ExportFailure::None;
};

// An icon file holding every image of the group, in the group's order, each as it is stored (BMP
// or PNG data, not re-encoded): the header, a directory entry for each image as the group states
// it but with the image's real length and its offset in the file, then the images. Unreadable
// where an image cannot be read; TooLarge (before any is read) past kMostExtractedBytes.
ExportedFile groupIconFile(const IconContainer& groups, const IconGroup& group);

// The same for a cursor group: a cursor file, each image's hotspot in its directory entry in place
// of planes and bit count, its data without the hotspot a program stores before it. The entry's
// width, height and colour count are the group's; a program's cursor group states no colour count.
// A group without hotspots (an animated cursor's frame stored as an icon) is written as the icon
// file it is.
ExportedFile groupCursorFile(const IconContainer& groups, const IconGroup& group);

// Which image of the group becomes the PNG file: the largest (kLargestImage), or the one the
// thumbnailer takes for a thumbnail of `size` pixels: the smallest whose longer side reaches it,
// else the largest; at equal size the one with more colours, then the earlier.
inline constexpr int kLargestImage = 0;

// The chosen image as a PNG file at its own size, never scaled: decoded as the window decodes it
// and encoded with its transparency (a PNG image too). Malformed where no image decodes; OutOfResources
// where the only ones that would are too large to hold.
ExportedFile imagePngFile(const IconContainer& groups, const IconGroup& group, int size = kLargestImage);

}  // namespace quillbeck
