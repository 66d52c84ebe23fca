#pragma once

#include "platform/graphics/Bitmap.h"

#include <cstddef>
#include <cstdint>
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

// The largest picture that is decoded: no side longer, no more pixels.
struct PngBounds {
    std::uint32_t side = 0;
    std::int64_t pixels = 0;
};
// libpng's own default limit of a side, and what a bitmap may hold.
inline constexpr PngBounds kLargestBitmapPng{1'000'000, Bitmap::kMaxPixels};
// What an icon's image may be.
inline constexpr PngBounds kDecodedImagePng{kMaxDecodedSide, kMaxDecodedPixels};

// The picture's size is looked at before anything is allocated for it: one beyond `bounds` is
// refused as too large. Chunks other than those that make the pixels are skipped, not kept.
DecodedPng decodePng(std::span<const std::byte> data, PngBounds bounds = kLargestBitmapPng);

// The bitmap as a PNG image with an alpha channel, its alpha bytes taken as straight coverage,
// enlarged `enlargement` times each way, nearest-neighbour: every pixel becomes a block of
// enlargement x enlargement. Nothing when it cannot be encoded. The enlarged picture is made a
// row at a time as it is written, never whole.
std::optional<std::vector<std::byte>> encodePng(const Bitmap& bitmap, int enlargement = 1);

}  // namespace quillbeck::platform
