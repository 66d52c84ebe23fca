#include "icons/IconFileReader.h"

#include "icons/ByteSource.h"
#include "icons/IconResources.h"
#include "platform/files/ByteWriter.h"
#include "platform/files/FileAccess.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace quillbeck {

namespace {
std::int64_t colorsOf(const IconDirectoryEntry& entry) {
    return entry.colorCount == 0 ? kManyColors : entry.colorCount;
}

// A size that is no farther from the target than the best's and, when it lies above the target,
// no larger than the best's.
bool fitsNoWorse(int stated, int best, int target) {
    const int n = stated - target;
    const int o = best - target;
    return std::abs(n) <= std::abs(o) && (n <= 0 || n <= o);
}

// An offset no image of a one-entry icon file can lie at: the entry's image is then missing.
constexpr std::uint32_t kMissingImageOffset = std::numeric_limits<std::uint32_t>::max();

IconFileRead unreadableIconFile() {
    return IconFileRead{{}, IconFileReadFailure::Read, 0};
}

std::vector<std::byte> oneEntryIconFile(IconFileHeader header, std::optional<IconDirectoryEntry> entry,
                                        std::span<const std::byte> image) {
    std::vector<std::byte> out;
    platform::ByteWriter write(out);
    if (!entry) {
        write.write(header);
        return out;
    }
    header.count = 1;
    write.write(header);
    write.write(*entry);
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

// The chosen entry with its image, placed right after the directory of a one-entry file, or
// marked missing when the image does not lie inside the file or is larger than a resource may be.
IconFileRead chosenImageFile(const ByteSource& file, const IconFileHeader& header, IconDirectoryEntry entry) {
    if (!file.holds(entry.imageOffset, entry.bytesInResource) || entry.bytesInResource > kMaxResourceBytes) {
        entry.imageOffset = kMissingImageOffset;
        return IconFileRead{oneEntryIconFile(header, entry, {})};
    }
    const auto image = file.read(entry.imageOffset, entry.bytesInResource);
    if (!image) {
        return unreadableIconFile();
    }
    entry.imageOffset = kOneEntryImageOffset;
    return IconFileRead{oneEntryIconFile(header, entry, *image)};
}

IconFileRead readHeaderDirectoryAndChosenImage(const ByteSource& file, const IconEntryChooser& choose) {
    const auto headerBytes = file.read(0, kIconFileHeaderSize);
    const auto header = headerBytes ? readIconFileHeader(*headerBytes) : std::nullopt;
    if (!header) {
        return unreadableIconFile();
    }
    const std::uint64_t withDirectory =
        kIconFileHeaderSize + std::uint64_t{header->count} * kIconDirectoryEntrySize;
    if (header->type != kIconFileType || header->count == 0 || !file.holds(0, withDirectory)) {
        return IconFileRead{oneEntryIconFile(*header, std::nullopt, {})};
    }
    const auto headerAndDirectory = file.read(0, withDirectory);
    const auto entries = headerAndDirectory ? readIconDirectory(*headerAndDirectory, *header) : std::nullopt;
    if (!entries) {
        return unreadableIconFile();
    }
    return chosenImageFile(file, *header, entries->at(choose(*entries)));
}
}  // namespace

std::optional<IconFileHeader> readIconFileHeader(std::span<const std::byte> file) {
    return platform::ByteReader(file).read<IconFileHeader>();
}

std::int64_t screenColorLimit(int bitsPerPixel) {
    constexpr unsigned kMostBitsCounted = 8;
    const auto bits = static_cast<std::uint16_t>(bitsPerPixel);
    return bits <= kMostBitsCounted ? std::int64_t{1} << bits : kManyColors;
}

std::size_t chooseIconEntry(std::span<const IconDirectoryEntry> entries, platform::Size target,
                            std::int64_t screenColors) {
    // The first entry is the best so far whatever its colours: it is never held against the
    // screen's limit.
    std::size_t best = 0;
    for (std::size_t i = 1; i < std::min(entries.size(), kMostIconEntries); ++i) {
        const IconDirectoryEntry& candidate = entries[i];
        const IconDirectoryEntry& chosen = entries[best];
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

IconFileRead readIconFile(const std::string& path, const IconEntryChooser& choose) {
    platform::OpenedFile opened = platform::openForLoading(path);
    if (!opened.ok()) {
        return IconFileRead{{}, IconFileReadFailure::Open, opened.errorNumber};
    }
    const auto file = FileByteSource::fromHandle(std::move(opened.handle));
    if (!file) {
        return unreadableIconFile();
    }
    if (file->size() > kWholeIconFileLimit) {
        return readHeaderDirectoryAndChosenImage(*file, choose);
    }
    auto whole = file->read(0, static_cast<std::size_t>(file->size()));
    return whole ? IconFileRead{std::move(*whole)} : unreadableIconFile();
}

}  // namespace quillbeck
