/*
 * Picks a palette index by a linear search over squared channel differences, leaving alpha out.
 */
#include "platform/graphics/SixteenColors.h"

#include <cstddef>

namespace quillbeck::platform {

std::uint8_t nearestSixteenColorIndex(Bgra color) {
    auto distance = [color](Bgra entry) {
        const int db = color.b - entry.b;
        const int dg = color.g - entry.g;
        const int dr = color.r - entry.r;
        return db * db + dg * dg + dr * dr;
    };
    std::size_t best = 0;
    for (std::size_t i = 1; i < kSixteenColors.size(); ++i) {
        // Strictly less keeps the earlier entry: 64 in every channel lies 12288 from entries 0 to
        // 7 alike, giving 0.
        if (distance(kSixteenColors.at(i)) < distance(kSixteenColors.at(best))) {
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

}  // namespace quillbeck::platform
