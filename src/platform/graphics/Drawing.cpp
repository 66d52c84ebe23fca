#include "platform/graphics/Drawing.h"

#include "platform/graphics/ScreenFacts.h"

#include <algorithm>
#include <cstdint>
#include <optional>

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

// The image at the size it is drawn at: the icon's own when it already has that size, the usual
// case, or else a stretched copy kept in `copy`. Nothing when the copy cannot be made.
template <typename Image>
const Image* atSize(const Image& image, Size size, std::optional<Image>& copy) {
    if (image.width() == size.width && image.height() == size.height) {
        return &image;
    }
    copy = stretched(image, size.width, size.height);
    return copy ? &*copy : nullptr;
}

// The part of [start, start + length) that lies in [0, limit), as offsets from `start`.
struct VisibleRange {
    int first = 0;
    int last = 0;
};
VisibleRange clipped(int start, int length, int limit) {
    // Both ends lie in [0, length], so that neither overflows an int however far off `start` is.
    const std::int64_t first = std::clamp<std::int64_t>(-std::int64_t{start}, 0, length);
    const std::int64_t last = std::clamp<std::int64_t>(std::int64_t{limit} - start, first, length);
    return {static_cast<int>(first), static_cast<int>(last)};
}

}  // namespace

void drawIcon(Bitmap& target, int x, int y, IconHandle icon) {
    const IconImage* image = iconImage(icon);
    if (image == nullptr) {
        return;
    }
    const Size size = systemIconSize();
    std::optional<Bitmap> colorCopy;
    std::optional<Mask> maskCopy;
    const Bitmap* color = atSize(image->color, size, colorCopy);
    const Mask* mask = atSize(image->mask, size, maskCopy);
    if (color == nullptr || mask == nullptr) {
        return;
    }
    const bool alpha = !image->monochrome && image->color.hasAlpha();
    const VisibleRange rows = clipped(y, size.height, target.height());
    const VisibleRange columns = clipped(x, size.width, target.width());
    for (int row = rows.first; row < rows.last; ++row) {
        for (int column = columns.first; column < columns.last; ++column) {
            const int tx = x + column;
            const int ty = y + row;
            const Bgra under = target.pixel(tx, ty);
            const Bgra over = color->pixel(column, row);
            target.setPixel(tx, ty,
                            alpha ? blended(over, under)
                                  : maskedThenInverted(over, mask->transparent(column, row), under));
        }
    }
}

}  // namespace quillbeck::platform
