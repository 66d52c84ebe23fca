#pragma once

#include "platform/graphics/Bitmap.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace quillbeck::platform {

// The bitmap as a PNG image with an alpha channel, its alpha bytes taken as straight coverage;
// nothing when it cannot be encoded.
std::optional<std::vector<std::byte>> encodePng(const Bitmap& bitmap);

}  // namespace quillbeck::platform
