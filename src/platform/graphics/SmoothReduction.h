#pragma once

#include "platform/graphics/Bitmap.h"

#include <optional>

namespace quillbeck::platform {

// The image reduced to width x height by area averaging: each destination pixel is the mean of
// the source area under it, partly covered pixels counted by how much of them it covers. The
// alpha bytes are taken as straight (not premultiplied) coverage, and colours are weighted by
// them, so that the colour of a transparent pixel never bleeds into its neighbours. Nothing when
// the size is refused or is larger than the source in either direction.
std::optional<Bitmap> reducedSmoothly(const Bitmap& source, int width, int height);

}  // namespace quillbeck::platform
