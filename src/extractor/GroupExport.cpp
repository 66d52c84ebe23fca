#include "extractor/GroupExport.h"

#include "icons/IconFileReader.h"
#include "icons/ProgramThumbnail.h"
#include "icons/ThumbnailChoice.h"
#include "platform/files/ByteWriter.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PngImage.h"

#include <algorithm>
#include <new>

namespace quillbeck {

namespace {
constexpr std::uint16_t kIconType = 1;
}  // namespace

ExportFailure writeIconFile(const IconGroups& groups, const IconGroup& group, const ByteSink& sink) {
    const std::size_t count = group.images.size();
    std::uint64_t total = kIconFileHeaderSize + count * kIconDirectoryEntrySize;
    for (const StoredImage& image : group.images) {
        total += image.place.size;
    }
    // The count and the offsets must fit their fields too; the bound keeps them far inside.
    if (total > kMostExtractedBytes || count > kMostIconEntries) {
        return ExportFailure::TooLarge;
    }
    std::vector<std::byte> directory;
    platform::ByteWriter writer(directory);
    writer.write(IconFileHeader{0, kIconType, static_cast<std::uint16_t>(count)});
    auto offset = static_cast<std::uint32_t>(kIconFileHeaderSize + count * kIconDirectoryEntrySize);
    for (const StoredImage& image : group.images) {
        const GroupIconEntry& entry = image.entry;
        // The group's colour count and reserved byte are the file entry's two-byte colour count.
        const auto colorCount = static_cast<std::uint16_t>(entry.colorCount | (entry.reserved << 8));
        const auto length = static_cast<std::uint32_t>(image.place.size);
        writer.write(IconDirectoryEntry{entry.width, entry.height, colorCount, entry.planes, entry.bitCount,
                                        length, offset});
        offset += length;
    }
    if (!sink(directory)) {
        return ExportFailure::Unreadable;
    }
    for (const StoredImage& image : group.images) {
        const auto bytes = groups.imageBytes(image);
        if (!bytes || !sink(*bytes)) {
            return ExportFailure::Unreadable;
        }
    }
    return ExportFailure::None;
}

namespace {
// As the thumbnailer bounds the images it decodes for one choice: no more images, and no more
// pixels in all, than one image of the largest size and a few of Windows' largest.
constexpr int kMostImagesDecoded = 16;
constexpr std::int64_t kWindowsLargestPixels = std::int64_t{256} * 256;
constexpr std::int64_t kMostPixelsDecoded = platform::kMaxDecodedPixels + 4 * kWindowsLargestPixels;
// Larger than any image that decodes: against it the larger image is always the better one.
constexpr int kBeyondEverySize = platform::kMaxDecodedSide + 1;

struct Ranked {
    const StoredImage* image;
    std::size_t order;
    ThumbnailCandidate hoped;
};

bool beats(const ThumbnailCandidate& candidate, std::size_t order, const ThumbnailCandidate& best,
           std::size_t bestOrder, int size) {
    return betterThumbnail(candidate, best, size) ||
           (!betterThumbnail(best, candidate, size) && order < bestOrder);
}

struct Chosen {
    const StoredImage* image = nullptr;
    platform::IconImage decoded;
    ExportFailure failure = ExportFailure::None;
};

// The images are decoded best first by what their headers declare, and only while the next one
// can still beat the best decoded; so the choice is the one decoding all of them would make.
Chosen chooseImage(const IconGroups& groups, const IconGroup& group, int size, const IconImageRules& rules) {
    std::vector<Ranked> ranked;
    for (std::size_t i = 0; i < group.images.size(); ++i) {
        ranked.push_back(
            {&group.images[i], i, hopedCandidate(group.images[i].entry, group.images[i].outline)});
    }
    std::ranges::stable_sort(
        ranked, [size](const Ranked& a, const Ranked& b) { return betterThumbnail(a.hoped, b.hoped, size); });
    Chosen chosen;
    ThumbnailCandidate bestCandidate;
    std::size_t bestOrder = 0;
    bool anyOutOfResources = false;
    int decodes = 0;
    std::int64_t pixels = 0;
    for (const Ranked& next : ranked) {
        if (chosen.image != nullptr && !beats(next.hoped, next.order, bestCandidate, bestOrder, size)) {
            break;
        }
        const ImageOutline& outline = next.image->outline;
        if (platform::fitsDecodedImage(outline.width, outline.height)) {
            pixels += outline.width * outline.height;
            if (++decodes > kMostImagesDecoded || pixels > kMostPixelsDecoded) {
                anyOutOfResources = true;
                break;
            }
        }
        const auto bytes = groups.imageBytes(*next.image);
        DecodedImage decoded = bytes ? decodeIconImage(*bytes, platform::Size{0, 0}, rules)
                                     : DecodedImage{{}, DecodeFailure::Malformed};
        if (!decoded.ok()) {
            anyOutOfResources = anyOutOfResources || decoded.failure == DecodeFailure::OutOfResources;
            continue;
        }
        const ThumbnailCandidate candidate = thumbnailCandidate(next.image->entry, decoded.image);
        if (chosen.image == nullptr || beats(candidate, next.order, bestCandidate, bestOrder, size)) {
            chosen.image = next.image;
            chosen.decoded = std::move(decoded.image);
            bestCandidate = candidate;
            bestOrder = next.order;
        }
    }
    if (chosen.image == nullptr) {
        chosen.failure = anyOutOfResources ? ExportFailure::OutOfResources : ExportFailure::Malformed;
    }
    return chosen;
}
}  // namespace

ExportedFile imagePngFile(const IconGroups& groups, const IconGroup& group, int size) {
    try {
        const IconImageRules& rules = groups.iconFile() ? kIconFileRules : kProgramFileRules;
        Chosen chosen = chooseImage(groups, group, size == kLargestImage ? kBeyondEverySize : size, rules);
        if (chosen.image == nullptr) {
            return ExportedFile{{}, chosen.failure};
        }
        // A PNG image is encoded again too, rather than copied: the icon core's decoder reads some
        // PNG data that others refuse (a chunk's checksum is not checked), and the file written
        // must show everywhere what it shows here.
        auto png = platform::encodePng(withTransparency(chosen.decoded));
        return png ? ExportedFile{std::move(*png), ExportFailure::None}
                   : ExportedFile{{}, ExportFailure::OutOfResources};
    } catch (const std::bad_alloc&) {
        return ExportedFile{{}, ExportFailure::OutOfResources};
    }
}

}  // namespace quillbeck
