#include "icons/ThumbnailChoice.h"

#include "icons/IconFileReader.h"
#include "icons/IconImageDecoder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <span>
#include <tuple>
#include <vector>

namespace quillbeck {

namespace {
// What decides which image of an icon group makes a thumbnail: its real size, and how many
// colours it has.
struct ThumbnailCandidate {
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Higher is more colours: the bit count the group states, and above every bit count an
    // image with alpha (PNG data, or 32 bits with alpha bytes).
    int colorRank = 0;
};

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

ThumbnailCandidate thumbnailCandidate(const GroupIconEntry& entry, const platform::IconImage& image) {
    const int rank = image.color.hasAlpha() ? kAlphaRank : statedBits(entry);
    return ThumbnailCandidate{image.color.width(), image.color.height(), rank};
}

// The best the image can be as a candidate once decoded, from its header: its size, and the alpha
// rank where it can have alpha bytes.
ThumbnailCandidate hopedCandidate(const GroupIconEntry& entry, const ImageOutline& outline) {
    // No image decodes that is near this long; the cap keeps the area within 64 bits.
    constexpr std::int64_t kLongest = INT32_MAX;
    return ThumbnailCandidate{std::min(outline.width, kLongest), std::min(outline.height, kLongest),
                              outline.mayHaveAlpha ? kAlphaRank : statedBits(entry)};
}

// Whether `candidate` makes a better thumbnail of `size` pixels than `best`: the smallest image
// whose longer side reaches `size`; failing that, the largest; at equal size the one with more
// colours. Equal candidates leave `best` chosen, so the earlier image wins.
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

// A real icon decodes one image; two or three where an image of 32 bits turns out to have no
// alpha and another of its size may have. These bounds stop a file whose images all hope to win
// (PNG images or 32-bit ones of one size, without alpha) from having every one of them decoded.
constexpr int kMostImagesDecoded = 16;
constexpr std::int64_t kWindowsLargestPixels = std::int64_t{256} * 256;
constexpr std::int64_t kMostPixelsDecoded = platform::kMaxDecodedPixels + 4 * kWindowsLargestPixels;

struct Ranked {
    std::size_t index;  // in the group
    ThumbnailCandidate hoped;
};

// Whether `candidate` (the `order`-th image of the group) beats `best`: a better one, or as good
// and earlier in the group.
bool beats(const ThumbnailCandidate& candidate, std::size_t order, const ThumbnailCandidate& best,
           std::size_t bestOrder, int size) {
    return betterThumbnail(candidate, best, size) ||
           (!betterThumbnail(best, candidate, size) && order < bestOrder);
}

// The image among `images` that makes the best thumbnail of `size`, as chooseGroupImage chooses
// it; `decode(i)` decodes the `i`-th image.
ChosenImage chooseThumbnailImage(std::span<const StoredImage> images, int size,
                                 const std::function<DecodedImage(std::size_t)>& decode) {
    std::vector<Ranked> ranked;
    for (std::size_t i = 0; i < images.size(); ++i) {
        ranked.push_back({i, hopedCandidate(images[i].entry, images[i].outline)});
    }
    std::ranges::stable_sort(
        ranked, [size](const Ranked& a, const Ranked& b) { return betterThumbnail(a.hoped, b.hoped, size); });
    ChosenImage chosen;
    ThumbnailCandidate bestCandidate;
    int decodes = 0;
    std::int64_t pixels = 0;
    for (const Ranked& next : ranked) {
        if (chosen.index && !beats(next.hoped, next.index, bestCandidate, *chosen.index, size)) {
            break;
        }
        // An image larger than any that decodes is refused before anything is allocated for it,
        // and costs nothing.
        const ImageOutline& outline = images[next.index].outline;
        if (platform::fitsDecodedImage(outline.width, outline.height)) {
            pixels += outline.width * outline.height;
            if (++decodes > kMostImagesDecoded || pixels > kMostPixelsDecoded) {
                chosen.outOfResources = true;
                break;
            }
        }
        DecodedImage decoded = decode(next.index);
        if (!decoded.ok()) {
            chosen.outOfResources = chosen.outOfResources || decoded.failure == DecodeFailure::OutOfResources;
            continue;
        }
        const ThumbnailCandidate candidate = thumbnailCandidate(images[next.index].entry, decoded.image);
        if (!chosen.index || beats(candidate, next.index, bestCandidate, *chosen.index, size)) {
            chosen.index = next.index;
            chosen.image = std::move(decoded.image);
            bestCandidate = candidate;
        }
    }
    return chosen;
}
}  // namespace

ChosenImage chooseGroupImage(const IconContainer& container, const IconGroup& group, int size) {
    const std::vector<std::size_t> candidates = firstImageAtEachOffset(group);
    std::vector<StoredImage> images;
    for (const std::size_t index : candidates) {
        images.push_back(group.images[index]);
    }
    ChosenImage chosen = chooseThumbnailImage(
        images, size, [&](std::size_t index) { return container.decode(images[index]); });
    if (chosen.index) {
        chosen.index = candidates[*chosen.index];
    }
    return chosen;
}

}  // namespace quillbeck
