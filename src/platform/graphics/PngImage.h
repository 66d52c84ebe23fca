#pragma once

#include "platform/graphics/Bitmap.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// PNG images, as icon files hold them and as thumbnails are written, through libpng.
namespace quillbeck::platform {

enum class PngFailure { None, Malformed, TooLarge };

struct DecodedPng {
    Bitmap bitmap;  // straight alpha; opaque where the picture has no alpha
    PngFailure failure = PngFailure::None;
};

// The picture's size is looked at before any pixel is decoded: one larger than a bitmap may
// be is refused without decoding it.
DecodedPng decodePng(std::span<const std::byte> data);

// The bitmap as a PNG image with an alpha channel, its alpha bytes taken as straight coverage,
// enlarged `enlargement` times each way, nearest-neighbour: every pixel becomes a block of
// enlargement x enlargement. Nothing when it cannot be encoded. The enlarged picture is made a
// row at a time as it is written, never whole.
std::optional<std::vector<std::byte>> encodePng(const Bitmap& bitmap, int enlargement = 1);

}  // namespace quillbeck::platform
