#pragma once

#include "platform/graphics/Bitmap.h"

#include <optional>

// Nearest-neighbour stretching, the one way the program enlarges or reduces an image: whole
// columns and rows are repeated or dropped; nothing is blended.
namespace quillbeck::platform {

// A rectangle with exclusive right and bottom edges.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// Destination index d of `destinationLength` takes source index
// floor(((2d + 1) * sourceLength - 1) / (2 * destinationLength)): the source sample under the
// destination's centre, exact ties rounded down.
int nearestSourceIndex(int destinationIndex, int sourceLength, int destinationLength);

// The image scaled to width x height; nothing when the size is refused.
std::optional<Bitmap> stretched(const Bitmap& source, int width, int height);
std::optional<Mask> stretched(const Mask& source, int width, int height);

// Copies `source` area into `destination` area, scaled, as a plain source copy. Clipped to both
// bitmaps.
void stretchCopy(Bitmap& destination, Rect destinationArea, const Bitmap& source, Rect sourceArea);

}  // namespace quillbeck::platform
