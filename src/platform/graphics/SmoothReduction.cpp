#include "platform/graphics/SmoothReduction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quillbeck::platform {

namespace {
// Calls `take(source, weight)` for each source pixel that lies under destination pixel `d`,
// with how much of it does. Positions are counted in units of 1 / (source length x destination
// length), so that every overlap is a whole number: source pixel s spans [s * D, (s + 1) * D),
// destination pixel d spans [d * S, (d + 1) * S). Worked out where it is needed rather than kept
// in a table, so that the reduction needs no memory that grows with the source.
template <typename Take>
void forEachCoverage(int d, int sourceLength, int destinationLength, Take&& take) {
    const std::int64_t start = std::int64_t{d} * sourceLength;
    const std::int64_t end = start + sourceLength;
    for (auto s = static_cast<int>(start / destinationLength); std::int64_t{s} * destinationLength < end;
         ++s) {
        const std::int64_t from = std::max(start, std::int64_t{s} * destinationLength);
        const std::int64_t to = std::min(end, std::int64_t{s + 1} * destinationLength);
        take(s, to - from);
    }
}

// Blue, green and red each multiplied by alpha, then alpha; weighted sums of them.
using Sums = std::array<double, 4>;

void add(Sums& sums, Bgra pixel, double weight) {
    const double alpha = pixel.a * weight;
    sums[0] += pixel.b * alpha;
    sums[1] += pixel.g * alpha;
    sums[2] += pixel.r * alpha;
    sums[3] += alpha;
}

std::uint8_t rounded(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

Bgra pixelOf(const Sums& sums, double totalWeight) {
    if (sums[3] <= 0) {
        return Bgra{0, 0, 0, 0};
    }
    return Bgra{rounded(sums[0] / sums[3]), rounded(sums[1] / sums[3]), rounded(sums[2] / sums[3]),
                rounded(sums[3] / totalWeight)};
}
}  // namespace

std::optional<Bitmap> reducedSmoothly(const Bitmap& source, int width, int height) {
    if (width > source.width() || height > source.height() || source.empty()) {
        return std::nullopt;
    }
    auto result = Bitmap::create(width, height);
    if (!result || result->empty()) {
        return result;
    }
    const double totalWeight = double(source.width()) * double(source.height());
    std::vector<Sums> line(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), Sums{});
        forEachCoverage(y, source.height(), height, [&](int sourceY, std::int64_t rowWeight) {
            const auto sourceRow = source.row(sourceY);
            for (int x = 0; x < width; ++x) {
                Sums& sums = line[static_cast<std::size_t>(x)];
                forEachCoverage(x, source.width(), width, [&](int sourceX, std::int64_t columnWeight) {
                    add(sums, sourceRow[static_cast<std::size_t>(sourceX)],
                        double(rowWeight) * double(columnWeight));
                });
            }
        });
        for (int x = 0; x < width; ++x) {
            result->setPixel(x, y, pixelOf(line[static_cast<std::size_t>(x)], totalWeight));
        }
    }
    return result;
}

}  // namespace quillbeck::platform
