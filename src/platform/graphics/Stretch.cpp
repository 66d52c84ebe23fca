#include "platform/graphics/Stretch.h"

#include <vector>

namespace quillbeck::platform {

int nearestSourceIndex(int destinationIndex, int sourceLength, int destinationLength) {
    const std::int64_t numerator = (2 * std::int64_t{destinationIndex} + 1) * sourceLength - 1;
    return static_cast<int>(numerator / (2 * std::int64_t{destinationLength}));
}

namespace {
std::vector<int> sourceIndices(int sourceLength, int destinationLength) {
    std::vector<int> indices(static_cast<std::size_t>(destinationLength));
    for (int d = 0; d < destinationLength; ++d) {
        indices[static_cast<std::size_t>(d)] = nearestSourceIndex(d, sourceLength, destinationLength);
    }
    return indices;
}

template <typename Image, typename Copy>
std::optional<Image> stretchedImage(const Image& source, int width, int height, Copy copyPixel) {
    auto result = Image::create(width, height);
    if (!result || source.width() == 0 || source.height() == 0) {
        return result;
    }
    const auto columns = sourceIndices(source.width(), width);
    const auto rows = sourceIndices(source.height(), height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            copyPixel(*result, x, y, source, columns[static_cast<std::size_t>(x)],
                      rows[static_cast<std::size_t>(y)]);
        }
    }
    return result;
}
}  // namespace

std::optional<Bitmap> stretched(const Bitmap& source, int width, int height) {
    return stretchedImage(source, width, height,
                          [](Bitmap& to, int x, int y, const Bitmap& from, int sx, int sy) {
                              to.setPixel(x, y, from.pixel(sx, sy));
                          });
}

std::optional<Mask> stretched(const Mask& source, int width, int height) {
    return stretchedImage(source, width, height,
                          [](Mask& to, int x, int y, const Mask& from, int sx, int sy) {
                              to.setTransparent(x, y, from.transparent(sx, sy));
                          });
}

}  // namespace quillbeck::platform
