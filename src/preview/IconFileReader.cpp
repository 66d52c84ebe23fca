/*
 * Reads an icon file's header and directory, picks the entry that best suits a wanted size and
 * colour limit, and locates its image. Each step feeds the next: the header's count sizes the
 * directory, the chosen index names an entry, and that entry's offset and length cut a view into
 * the file's bytes, which must outlive it.
 */
#include "preview/IconFileReader.h"

#include <cstdlib>

namespace quillbeck {

namespace {
// In an icon directory 0 means 256 colours or more, so it must rank as many colours and not as the
// poorest entry.
std::int64_t colorsOf(const IconDirectoryEntry& entry) {
    return entry.colorCount == 0 ? kManyColors : entry.colorCount;
}

// A size that is no farther from the target than the best's and, when it lies above the target,
// no larger than the best's.
bool fitsNoWorse(int stated, int best, int target) {
    const int n = stated - target;
    const int o = best - target;
    // A tie in distance goes to the smaller size. For target 32, 16 replaces 48 (n = -16, o = 16),
    // but 48 does not replace 16, since 16 <= -16 is false.
    return std::abs(n) <= std::abs(o) && (n <= 0 || n <= o);
}

}  // namespace

std::optional<IconFileHeader> readIconFileHeader(std::span<const std::byte> file) {
    return platform::ByteReader(file).read<IconFileHeader>();
}

std::optional<std::vector<IconDirectoryEntry>> readIconDirectory(std::span<const std::byte> file,
                                                                 const IconFileHeader& header) {
    const std::uint64_t directoryBytes = std::uint64_t{header.count} * kIconDirectoryEntrySize;
    platform::ByteReader reader(file);
    // Checked before reserving, so a count the file cannot back allocates nothing.
    if (!reader.seek(kIconFileHeaderSize) || reader.remaining() < directoryBytes) {
        return std::nullopt;
    }
    std::vector<IconDirectoryEntry> entries;
    entries.reserve(header.count);
    for (std::uint16_t i = 0; i < header.count; ++i) {
        auto entry = reader.read<IconDirectoryEntry>();
        if (!entry) {
            return std::nullopt;
        }
        entries.push_back(*entry);
    }
    return entries;
}

std::int64_t screenColorLimit(int bitsPerPixel) {
    constexpr unsigned kMostBitsCounted = 8;
    // The cast makes a negative depth large: -1 becomes 65535 and yields kManyColors instead of a
    // negative shift. A depth of 4 gives 16.
    const auto bits = static_cast<std::uint16_t>(bitsPerPixel);
    return bits <= kMostBitsCounted ? std::int64_t{1} << bits : kManyColors;
}

std::size_t chooseIconEntry(std::span<const IconDirectoryEntry> entries, platform::Size target,
                            std::int64_t screenColors) {
    // The first entry is the best so far whatever its colours: it is never held against the
    // screen's limit.
    std::size_t best = 0;
    // With no entries the result is still 0, so the caller must rule out an empty list before
    // indexing.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const IconDirectoryEntry& candidate = entries[i];
        const IconDirectoryEntry& chosen = entries[best];
        // Colours may never drop, and among equals the later entry wins. For target 32 and a limit
        // of 256, entries 16x16 with 16 colours, 32x32 with 16 and 32x32 with 256 move the choice
        // from 0 to 1 to 2.
        if (colorsOf(candidate) <= screenColors && colorsOf(candidate) >= colorsOf(chosen) &&
            fitsNoWorse(candidate.width, chosen.width, target.width) &&
            fitsNoWorse(candidate.height, chosen.height, target.height)) {
            best = i;
        }
    }
    return best;
}

std::optional<std::span<const std::byte>> entryImageData(std::span<const std::byte> file,
                                                         const IconDirectoryEntry& entry) {
    return platform::ByteReader::slice(file, entry.imageOffset, entry.bytesInResource);
}

}  // namespace quillbeck
