#include "extractor/GroupExport.h"

#include "icons/IconFileReader.h"
#include "icons/ProgramThumbnail.h"
#include "icons/SignaturesAndResourceTypes.h"
#include "icons/ThumbnailChoice.h"
#include "platform/files/ByteWriter.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PngImage.h"

#include <algorithm>

namespace quillbeck {

namespace {
// The directory entry of one image in the written file, before its length and offset are known.
using EntryOf = IconDirectoryEntry (*)(const StoredImage& image);

// The group's colour count and reserved byte are the file entry's two-byte colour count.
std::uint16_t fileColorCount(const GroupIconEntry& entry) {
    return static_cast<std::uint16_t>(entry.colorCount | (entry.reserved << 8));
}

IconDirectoryEntry iconEntry(const StoredImage& image) {
    const GroupIconEntry& entry = image.entry;
    return IconDirectoryEntry{
        entry.width, entry.height, fileColorCount(entry), entry.planes, entry.bitCount, 0, 0};
}

// A cursor file's entry states the hotspot where an icon file's states planes and bit count.
IconDirectoryEntry cursorEntry(const StoredImage& image) {
    const GroupIconEntry& entry = image.entry;
    const Hotspot hotspot = image.hotspot.value_or(Hotspot{});
    return IconDirectoryEntry{entry.width, entry.height, fileColorCount(entry), hotspot.x, hotspot.y, 0, 0};
}

// A file of the type holding every image of the group, in the group's order, each as it is stored:
// the header, a directory entry for each image with the image's real length and its offset in
// the file, then the images.
ExportedFile directoryFile(const IconContainer& groups, const IconGroup& group, std::uint16_t type,
                           EntryOf entryOf) {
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
    writer.write(IconFileHeader{0, type, static_cast<std::uint16_t>(count)});
    auto offset = static_cast<std::uint32_t>(kIconFileHeaderSize + count * kIconDirectoryEntrySize);
    for (const StoredImage& image : group.images) {
        IconDirectoryEntry entry = entryOf(image);
        entry.bytesInResource = static_cast<std::uint32_t>(image.place.size);
        entry.imageOffset = offset;
        writer.write(entry);
        offset += entry.bytesInResource;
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
}  // namespace

ExportedFile groupIconFile(const IconContainer& groups, const IconGroup& group) {
    return directoryFile(groups, group, kIconFileType, iconEntry);
}

namespace {
// Whether the group's images have hotspots: a cursor's, not an icon's read as a cursor.
bool holdsCursorImages(const IconGroup& group) {
    return std::ranges::any_of(group.images,
                               [](const StoredImage& image) { return image.hotspot.has_value(); });
}
}  // namespace

ExportedFile groupCursorFile(const IconContainer& groups, const IconGroup& group) {
    if (!holdsCursorImages(group)) {
        return groupIconFile(groups, group);
    }
    return directoryFile(groups, group, kCursorFileType, cursorEntry);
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

// Running out of memory here is the extraction's own failure: extract() catches it for the run.
ExportedFile imagePngFile(const IconContainer& groups, const IconGroup& group, int size) {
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
}

}  // namespace quillbeck
