#include "platform/graphics/Stretch.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quillbeck::platform {

int nearestSourceIndex(int destinationIndex, int sourceLength, int destinationLength) {
    const std::int64_t numerator = (2 * std::int64_t{destinationIndex} + 1) * sourceLength - 1;
    return static_cast<int>(numerator / (2 * std::int64_t{destinationLength}));
}

namespace {

// A destination index of an area with the source index whose pixel it takes.
struct IndexPair {
    int destination = 0;
    int source = 0;
};

// The destination indices of an area, each with the source index under its centre, leaving out
// those that fall outside either image: what lies outside is decided once per column and row,
// not once per pixel.
std::vector<IndexPair> indexPairs(int destinationStart, int destinationLength, int destinationLimit,
                                  int sourceStart, int sourceLength, int sourceLimit) {
    std::vector<IndexPair> pairs;
    pairs.reserve(static_cast<std::size_t>(destinationLength));
    for (int d = 0; d < destinationLength; ++d) {
        const int destination = destinationStart + d;
        const int source = sourceStart + nearestSourceIndex(d, sourceLength, destinationLength);
        if (destination >= 0 && destination < destinationLimit && source >= 0 && source < sourceLimit) {
            pairs.push_back({destination, source});
        }
    }
    return pairs;
}

Rect wholeOf(int width, int height) {
    return {0, 0, width, height};
}

// One destination row taken from one source row, column by column.
void copyRow(Bitmap& destination, int y, const Bitmap& source, int sourceY,
             std::span<const IndexPair> columns) {
    const std::span<Bgra> to = destination.row(y);
    const std::span<const Bgra> from = source.row(sourceY);
    for (const IndexPair column : columns) {
        to[static_cast<std::size_t>(column.destination)] = from[static_cast<std::size_t>(column.source)];
    }
}

void copyRow(Mask& destination, int y, const Mask& source, int sourceY, std::span<const IndexPair> columns) {
    for (const IndexPair column : columns) {
        destination.setTransparent(column.destination, y, source.transparent(column.source, sourceY));
    }
}

// Every stretch goes through here: each destination pixel of the area takes the source pixel
// under its centre. Pixels that fall outside either image are left out.
template <typename Image>
void stretchArea(Image& destination, Rect destinationArea, const Image& source, Rect sourceArea) {
    if (destinationArea.width() <= 0 || destinationArea.height() <= 0 || sourceArea.width() <= 0 ||
        sourceArea.height() <= 0) {
        return;
    }
    const auto columns = indexPairs(destinationArea.left, destinationArea.width(), destination.width(),
                                    sourceArea.left, sourceArea.width(), source.width());
    const auto rows = indexPairs(destinationArea.top, destinationArea.height(), destination.height(),
                                 sourceArea.top, sourceArea.height(), source.height());
    for (const IndexPair row : rows) {
        copyRow(destination, row.destination, source, row.source, columns);
    }
}

}  // namespace

std::optional<Bitmap> stretched(const Bitmap& source, int width, int height) {
    auto result = Bitmap::create(width, height);
    if (result) {
        stretchArea(*result, wholeOf(width, height), source, wholeOf(source.width(), source.height()));
    }
    return result;
}

std::optional<Mask> stretched(const Mask& source, int width, int height) {
    auto result = Mask::create(width, height);
    if (result) {
        stretchArea(*result, wholeOf(width, height), source, wholeOf(source.width(), source.height()));
    }
    return result;
}

void stretchCopy(Bitmap& destination, Rect destinationArea, const Bitmap& source, Rect sourceArea) {
    stretchArea(destination, destinationArea, source, sourceArea);
}

}  // namespace quillbeck::platform
