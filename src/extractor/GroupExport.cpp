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

ExportedFile groupIconFile(const IconContainer& groups, const IconGroup& group) {
    const std::size_t count = group.images.size();
    std::uint64_t total = kIconFileHeaderSize + count * kIconDirectoryEntrySize;
    for (const StoredImage& image : group.images) {
        total += image.place.size;
    }
    // The count and the offsets must fit their fields too; the bound keeps them far inside.
    if (total > kMostExtractedBytes || count > kMostIconEntries) {
        return ExportedFile{{}, ExportFailure::TooLarge};
    }
    ExportedFile file;
    file.bytes.reserve(static_cast<std::size_t>(total));
    platform::ByteWriter writer(file.bytes);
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
    for (const StoredImage& image : group.images) {
        const auto bytes = groups.imageBytes(image);
        if (!bytes) {
            return ExportedFile{{}, ExportFailure::Unreadable};
        }
        file.bytes.insert(file.bytes.end(), bytes->begin(), bytes->end());
    }
    return file;
}

namespace {
// Larger than any image that decodes: against it the larger image is always the better one.
constexpr int kBeyondEverySize = platform::kMaxDecodedSide + 1;

struct Chosen {
    const StoredImage* image = nullptr;
    platform::IconImage decoded;
    ExportFailure failure = ExportFailure::None;
};

// The image the thumbnailer would choose for `size`, decoded.
Chosen chooseImage(const IconContainer& groups, const IconGroup& group, int size) {
    ChosenImage chosen = chooseGroupImage(groups, group, size);
    if (!chosen.index) {
        return Chosen{
            nullptr, {}, chosen.outOfResources ? ExportFailure::OutOfResources : ExportFailure::Malformed};
    }
    return Chosen{&group.images[*chosen.index], std::move(chosen.image), ExportFailure::None};
}
}  // namespace

ExportedFile imagePngFile(const IconContainer& groups, const IconGroup& group, int size) {
    try {
        Chosen chosen = chooseImage(groups, group, size == kLargestImage ? kBeyondEverySize : size);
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
