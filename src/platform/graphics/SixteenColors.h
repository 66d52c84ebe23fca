#pragma once

#include "platform/graphics/Bitmap.h"

#include <array>
#include <cstdint>

namespace quillbeck::platform {

// The 16-colour table of 4-bit images made from screen bitmaps, in index order.
inline constexpr std::array<Bgra, 16> kSixteenColors{{
    {0, 0, 0, 0},
    {0, 0, 128, 0},
    {0, 128, 0, 0},
    {0, 128, 128, 0},
    {128, 0, 0, 0},
    {128, 0, 128, 0},
    {128, 128, 0, 0},
    {128, 128, 128, 0},
    {192, 192, 192, 0},
    {0, 0, 255, 0},
    {0, 255, 0, 0},
    {0, 255, 255, 0},
    {255, 0, 0, 0},
    {255, 0, 255, 0},
    {255, 255, 0, 0},
    {255, 255, 255, 0},
}};

// The table entry at the smallest squared RGB distance; the lower index on a tie. No dithering.
std::uint8_t nearestSixteenColorIndex(Bgra color);

}  // namespace quillbeck::platform
