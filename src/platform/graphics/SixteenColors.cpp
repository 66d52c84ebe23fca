#include "platform/graphics/SixteenColors.h"

namespace quillbeck::platform {

std::uint8_t nearestSixteenColorIndex(Bgra color) {
    auto distance = [color](Bgra entry) {
        const int db = color.b - entry.b;
        const int dg = color.g - entry.g;
        const int dr = color.r - entry.r;
        return db * db + dg * dg + dr * dr;
    };
    std::uint8_t best = 0;
    for (std::uint8_t i = 1; i < kSixteenColors.size(); ++i) {
        if (distance(kSixteenColors[i]) < distance(kSixteenColors[best])) {
            best = i;
        }
    }
    return best;
}

}  // namespace quillbeck::platform
