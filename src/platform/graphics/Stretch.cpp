#include "platform/graphics/Stretch.h"

#include <cstdint>
#include <vector>

namespace quillbeck::platform {

int nearestSourceIndex(int destinationIndex, int sourceLength, int destinationLength) {
    const std::int64_t numerator = (2 * std::int64_t{destinationIndex} + 1) * sourceLength - 1;
    return static_cast<int>(numerator / (2 * std::int64_t{destinationLength}));
}

namespace {

// The source index, within the whole source, of each destination index of an area.
std::vector<int> sourceIndices(int sourceStart, int sourceLength, int destinationLength) {
    std::vector<int> indices(static_cast<std::size_t>(destinationLength));
    for (int d = 0; d < destinationLength; ++d) {
        indices[static_cast<std::size_t>(d)] =
            sourceStart + nearestSourceIndex(d, sourceLength, destinationLength);
    }
    return indices;
}

template <typename Image>
bool inside(const Image& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.width() && y < image.height();
}

Rect wholeOf(int width, int height) {
    return {0, 0, width, height};
}

// Every stretch goes through here: each destination pixel of the area takes the source pixel
// under its centre. Pixels that fall outside either image are left out.
template <typename Image, typename Copy>
void stretchArea(Image& destination, Rect destinationArea, const Image& source, Rect sourceArea,
                 Copy copyPixel) {
    if (destinationArea.width() <= 0 || destinationArea.height() <= 0 || sourceArea.width() <= 0 ||
        sourceArea.height() <= 0) {
        return;
    }
    const auto columns = sourceIndices(sourceArea.left, sourceArea.width(), destinationArea.width());
    const auto rows = sourceIndices(sourceArea.top, sourceArea.height(), destinationArea.height());
    for (int row = 0; row < destinationArea.height(); ++row) {
        const int dy = destinationArea.top + row;
        const int sy = rows[static_cast<std::size_t>(row)];
        for (int column = 0; column < destinationArea.width(); ++column) {
            const int dx = destinationArea.left + column;
            const int sx = columns[static_cast<std::size_t>(column)];
            if (inside(destination, dx, dy) && inside(source, sx, sy)) {
                copyPixel(destination, dx, dy, source, sx, sy);
            }
        }
    }
}

void copyColor(Bitmap& to, int x, int y, const Bitmap& from, int sx, int sy) {
    to.setPixel(x, y, from.pixel(sx, sy));
}

void copyTransparency(Mask& to, int x, int y, const Mask& from, int sx, int sy) {
    to.setTransparent(x, y, from.transparent(sx, sy));
}

}  // namespace

std::optional<Bitmap> stretched(const Bitmap& source, int width, int height) {
    auto result = Bitmap::create(width, height);
    if (result) {
        stretchArea(*result, wholeOf(width, height), source, wholeOf(source.width(), source.height()),
                    copyColor);
    }
    return result;
}

std::optional<Mask> stretched(const Mask& source, int width, int height) {
    auto result = Mask::create(width, height);
    if (result) {
        stretchArea(*result, wholeOf(width, height), source, wholeOf(source.width(), source.height()),
                    copyTransparency);
    }
    return result;
}

void stretchCopy(Bitmap& destination, Rect destinationArea, const Bitmap& source, Rect sourceArea) {
    stretchArea(destination, destinationArea, source, sourceArea, copyColor);
}

}  // namespace quillbeck::platform
