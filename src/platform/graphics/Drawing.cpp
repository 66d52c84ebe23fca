#include "platform/graphics/Drawing.h"

#include "platform/graphics/ScreenFacts.h"

#include <cstdint>

namespace quillbeck::platform {

namespace {

std::uint8_t blendChannel(std::uint8_t over, std::uint8_t under, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((over * alpha + under * (255 - alpha) + 127) / 255);
}

Bgra blended(Bgra over, Bgra under) {
    return {blendChannel(over.b, under.b, over.a), blendChannel(over.g, under.g, over.a),
            blendChannel(over.r, under.r, over.a), under.a};
}

Bgra maskedThenInverted(Bgra color, bool transparent, Bgra under) {
    const std::uint8_t keep = transparent ? 0xFF : 0x00;
    return {static_cast<std::uint8_t>((under.b & keep) ^ color.b),
            static_cast<std::uint8_t>((under.g & keep) ^ color.g),
            static_cast<std::uint8_t>((under.r & keep) ^ color.r), under.a};
}

bool inside(const Bitmap& bitmap, int x, int y) {
    return x >= 0 && y >= 0 && x < bitmap.width() && y < bitmap.height();
}

}  // namespace

void drawIcon(Bitmap& target, int x, int y, IconHandle icon) {
    const IconImage* image = iconImage(icon);
    if (image == nullptr) {
        return;
    }
    const Size size = systemIconSize();
    const auto color = stretched(image->color, size.width, size.height);
    const auto mask = stretched(image->mask, size.width, size.height);
    if (!color || !mask) {
        return;
    }
    const bool alpha = !image->monochrome && image->color.hasAlpha();
    for (int row = 0; row < size.height; ++row) {
        for (int column = 0; column < size.width; ++column) {
            const int tx = x + column;
            const int ty = y + row;
            if (!inside(target, tx, ty)) {
                continue;
            }
            const Bgra under = target.pixel(tx, ty);
            const Bgra over = color->pixel(column, row);
            target.setPixel(tx, ty,
                            alpha ? blended(over, under)
                                  : maskedThenInverted(over, mask->transparent(column, row), under));
        }
    }
}

}  // namespace quillbeck::platform
