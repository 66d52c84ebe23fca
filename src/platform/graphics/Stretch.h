#pragma once

#include "platform/graphics/Bitmap.h"

#include <optional>

namespace quillbeck::platform {

// Nearest-neighbour mapping used for every enlargement or reduction: destination index d of
// `destination` takes source index floor(((2d + 1) * source - 1) / (2 * destination)), that is
// the source sample under the destination's centre, exact ties rounded down. Whole columns and
// rows are repeated or dropped; nothing is blended.
int nearestSourceIndex(int destinationIndex, int sourceLength, int destinationLength);

// The image scaled to width x height with that mapping; nothing when the size is refused.
std::optional<Bitmap> stretched(const Bitmap& source, int width, int height);
std::optional<Mask> stretched(const Mask& source, int width, int height);

}  // namespace quillbeck::platform
