#include "icons/ThumbnailChoice.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <tuple>

namespace quillbeck {

namespace {
constexpr int kAlphaRank = 33;  // above the 32 bits any image states
// A group entry that states no bit count and a colour count of 0 has more colours than the
// count's byte holds: at least 256.
constexpr int kUncountedColorBits = 8;

int statedBits(const GroupIconEntry& entry) {
    if (entry.bitCount != 0) {
        return std::min<int>(entry.bitCount, 32);
    }
    if (entry.colorCount == 0) {
        return kUncountedColorBits;
    }
    return static_cast<int>(std::bit_width(static_cast<unsigned>(entry.colorCount) - 1));
}

std::int64_t longerSide(const ThumbnailCandidate& c) {
    return std::max(c.width, c.height);
}

// Sizes compare by the longer side first, then by the area.
auto sizeKey(const ThumbnailCandidate& c) {
    return std::make_tuple(longerSide(c), c.width * c.height);
}
}  // namespace

ThumbnailCandidate thumbnailCandidate(const GroupIconEntry& entry, const platform::IconImage& image) {
    const int rank = image.color.hasAlpha() ? kAlphaRank : statedBits(entry);
    return ThumbnailCandidate{image.color.width(), image.color.height(), rank};
}

ThumbnailCandidate hopedCandidate(const GroupIconEntry& entry, const ImageOutline& outline) {
    // No image decodes that is near this long; the cap keeps the area within 64 bits.
    constexpr std::int64_t kLongest = INT32_MAX;
    return ThumbnailCandidate{std::min(outline.width, kLongest), std::min(outline.height, kLongest),
                              outline.mayHaveAlpha ? kAlphaRank : statedBits(entry)};
}

bool betterThumbnail(const ThumbnailCandidate& candidate, const ThumbnailCandidate& best, int size) {
    if (sizeKey(candidate) == sizeKey(best)) {
        return candidate.colorRank > best.colorRank;
    }
    const bool candidateReaches = longerSide(candidate) >= size;
    const bool bestReaches = longerSide(best) >= size;
    if (candidateReaches != bestReaches) {
        return candidateReaches;
    }
    // Both reach the size: the smaller needs the least reduction. Neither does: the larger
    // needs the least enlargement.
    return candidateReaches ? sizeKey(candidate) < sizeKey(best) : sizeKey(candidate) > sizeKey(best);
}

}  // namespace quillbeck
