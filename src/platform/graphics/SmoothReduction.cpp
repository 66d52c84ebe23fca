#include "platform/graphics/SmoothReduction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quillbeck::platform {

namespace {
// How much of source pixel `source` lies under one destination pixel. Positions are counted in
// units of 1 / (source length x destination length), so that every overlap is a whole number:
// source pixel s spans [s * D, (s + 1) * D), destination pixel d spans [d * S, (d + 1) * S).
struct Coverage {
    int source = 0;
    std::int64_t weight = 0;
};

std::vector<std::vector<Coverage>> coverages(int sourceLength, int destinationLength) {
    std::vector<std::vector<Coverage>> all(static_cast<std::size_t>(destinationLength));
    for (int d = 0; d < destinationLength; ++d) {
        const std::int64_t start = std::int64_t{d} * sourceLength;
        const std::int64_t end = start + sourceLength;
        for (auto s = static_cast<int>(start / destinationLength); std::int64_t{s} * destinationLength < end;
             ++s) {
            const std::int64_t from = std::max(start, std::int64_t{s} * destinationLength);
            const std::int64_t to = std::min(end, std::int64_t{s + 1} * destinationLength);
            all[static_cast<std::size_t>(d)].push_back({s, to - from});
        }
    }
    return all;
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
    const auto columns = coverages(source.width(), width);
    const auto rows = coverages(source.height(), height);
    const double totalWeight = double(source.width()) * double(source.height());
    std::vector<Sums> line(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), Sums{});
        for (const Coverage& row : rows[static_cast<std::size_t>(y)]) {
            const auto sourceRow = source.row(row.source);
            for (int x = 0; x < width; ++x) {
                for (const Coverage& column : columns[static_cast<std::size_t>(x)]) {
                    add(line[static_cast<std::size_t>(x)], sourceRow[static_cast<std::size_t>(column.source)],
                        double(row.weight) * double(column.weight));
                }
            }
        }
        for (int x = 0; x < width; ++x) {
            result->setPixel(x, y, pixelOf(line[static_cast<std::size_t>(x)], totalWeight));
        }
    }
    return result;
}

}  // namespace quillbeck::platform
