/*
 * Picks one entry of an icon directory by two separate rules and returns its index. The icon file
 * rule goes through the entries once, replacing the best so far when a candidate is no worse in
 * colours, width and height. The group rule first finds the nearest size, then compares bit depths
 * among entries with the same differences.
 */
#include "icons/IconEntryChoice.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quillbeck {

namespace {
std::int64_t colorsOf(const GroupIconEntry& entry) {
    // The two bytes are joined again, the reserved one on top: 16 and 1 give 16 + 256 = 272.
    const unsigned counted = entry.colorCount | (unsigned{entry.reserved} << 8);
    return counted == 0 ? kManyColors : counted;
}

// A size that is no farther from the target than the best's and, when it lies above the target,
// no larger than the best's.
bool fitsNoWorse(int stated, int best, int target) {
    const int n = stated - target;
    const int o = best - target;
    // At equal distance the smaller size wins. For a target of 32, 16 replaces 48, but 48 does not
    // replace 16.
    return std::abs(n) <= std::abs(o) && (n <= 0 || n <= o);
}

// The depth is taken as an unsigned 16-bit number, as the system's product is.
std::int64_t screenColorLimit(int bitsPerPixel) {
    constexpr unsigned kMostBitsCounted = 8;
    // A negative depth turns into a large number here, so the shift below gets a count from 0 to
    // 8. Depth 4 gives 16 colours, 32 gives kManyColors.
    const auto bits = static_cast<std::uint16_t>(bitsPerPixel);
    return bits <= kMostBitsCounted ? std::int64_t{1} << bits : kManyColors;
}

constexpr int kStatedZeroSize = 256;

int statedSize(std::uint8_t stated) {
    return stated == 0 ? kStatedZeroSize : stated;
}

struct SizeDifference {
    int width = 0;
    int height = 0;
    int sum() const { return width + height; }
    friend bool operator==(const SizeDifference&, const SizeDifference&) = default;
};

SizeDifference differenceOf(const GroupIconEntry& entry, platform::Size target) {
    return {std::abs(statedSize(entry.width) - target.width),
            std::abs(statedSize(entry.height) - target.height)};
}
}  // namespace

std::size_t chooseIconEntry(std::span<const GroupIconEntry> entries, platform::Size target,
                            std::int64_t screenColors) {
    // The first entry is the best so far whatever its colours: it is never held against the
    // screen's limit.
    std::size_t best = 0;
    for (std::size_t i = 1; i < std::min(entries.size(), kMostIconEntries); ++i) {
        const GroupIconEntry& candidate = entries[i];
        const GroupIconEntry& chosen = entries[best];
        // All the tests must hold together: a candidate with more colours but a worse size does
        // not replace the best.
        if (colorsOf(candidate) <= screenColors && colorsOf(candidate) >= colorsOf(chosen) &&
            fitsNoWorse(candidate.width, chosen.width, target.width) &&
            fitsNoWorse(candidate.height, chosen.height, target.height)) {
            best = i;
        }
    }
    return best;
}

std::size_t chooseIconFileStatement(std::span<const ImageStatement> statements) {
    std::vector<GroupIconEntry> entries;
    // One entry per statement in the same order, even where the image has no place, so the index
    // chosen also fits `statements`.
    std::ranges::transform(statements, std::back_inserter(entries), &ImageStatement::entry);
    return chooseIconEntry(entries, platform::systemIconSize(),
                           screenColorLimit(platform::screenColorDepth()));
}

std::size_t chooseGroupIconEntry(std::span<const GroupIconEntry> entries, platform::Size target,
                                 int screenDepth) {
    entries = entries.first(std::min(entries.size(), kMostIconEntries));
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        // The strict comparison keeps the earliest of equal sums.
        if (differenceOf(entries[i], target).sum() < differenceOf(entries[nearest], target).sum()) {
            nearest = i;
        }
    }
    const SizeDifference difference = differenceOf(entries[nearest], target);
    std::size_t best = nearest;
    // Starting after `nearest` misses nothing, since an earlier entry with the same pair would
    // have been the nearest itself. Differences of (16, 0) and (0, 16) have equal sums but are not
    // the same pair.
    for (std::size_t i = nearest + 1; i < entries.size(); ++i) {
        if (differenceOf(entries[i], target) == difference &&
            std::abs(entries[i].bitCount - screenDepth) < std::abs(entries[best].bitCount - screenDepth)) {
            best = i;
        }
    }
    return best;
}

}  // namespace quillbeck
