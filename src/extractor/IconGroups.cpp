/*
 * Finds the icon groups of a program file, or the images of an icon file, and hands both out in
 * one shape. read() tells the two apart by the DOS signature; from then on a set resources_ marks
 * a program file, and an empty one an icon file, whose single group is built at once. A program's
 * groups are put together on demand, from the group's place to its entries and on to each image's
 * place, with what was read kept in two caches. Listing needs only the head of each image; its
 * full bytes are read when asked for.
 */
#include "extractor/IconGroups.h"

#include "icons/IconFileReader.h"
#include "icons/SignaturesAndResourceTypes.h"
#include "platform/files/ByteReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace quillbeck {

namespace {
using platform::ByteReader;

// Where a PNG image's IHDR chunk states its bit depth and colour type.
constexpr std::size_t kPngBitDepthAt = 24;
// The last byte statedBitsPerPixel() needs of a PNG image, so outlined() asks for at least 26
// bytes.
constexpr std::size_t kPngColorTypeAt = 25;
// Where a bitmap header states its bit count: the same place in both header layouts.
constexpr std::size_t kBitmapInfoBitCountAt = 14;
// The 12-byte header holds width and height in two bytes each instead of four, so the bit count
// comes four bytes sooner: 4 + 2 + 2 + 2 = 10 against 4 + 4 + 4 + 2 = 14.
constexpr std::size_t kBitmapCoreBitCountAt = 10;
constexpr std::uint32_t kBitmapCoreHeaderSize = 12;

// Samples per pixel, to be multiplied by the bit depth: type 6 at depth 8 gives 4 * 8 = 32 bits, a
// palette image at depth 4 gives 4.
int pngChannels(std::uint8_t colorType) {
    switch (colorType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:  // grey, or colours from a palette
            return 1;
    }
}

// The bits per pixel the image's own header states.
int statedBitsPerPixel(std::span<const std::byte> head, bool png) {
    ByteReader reader(head);
    if (png) {
        const auto depth = reader.seek(kPngBitDepthAt) ? reader.u8() : std::nullopt;
        const auto colorType = reader.seek(kPngColorTypeAt) ? reader.u8() : std::nullopt;
        return depth && colorType ? *depth * pngChannels(*colorType) : 0;
    }
    const auto headerSize = reader.u32();
    // An empty headerSize compares unequal, so a head too short for it takes the second offset;
    // the result is 0 when no bit count can be read there.
    const std::size_t at =
        headerSize == kBitmapCoreHeaderSize ? kBitmapCoreBitCountAt : kBitmapInfoBitCountAt;
    const auto bits = reader.seek(at) ? reader.u16() : std::nullopt;
    return bits.value_or(0);
}

// Reads only the start of the image, and never past `place`, however small it is. Nothing when
// that cannot be read or is no image under `rules`; callers then leave the image out and keep the
// rest of the group.
std::optional<StoredImage> outlined(const ByteSource& source, const GroupIconEntry& entry,
                                    const ResourcePlace& place, const IconImageRules& rules) {
    const auto head =
        source.read(place.offset, static_cast<std::size_t>(std::min<std::uint64_t>(
                                      place.size, std::max(kImageOutlineBytes, kPngColorTypeAt + 1))));
    const auto outline = head ? outlineIconImage(*head, rules) : std::nullopt;
    if (!outline) {
        return std::nullopt;
    }
    const bool png = isPng(*head);
    return StoredImage{entry, place, *outline, png, statedBitsPerPixel(*head, png)};
}

// The images of an icon file: the entries of its directory, the first kMostIconEntries of them,
// whose images lie inside the file and are no larger than a resource may be.
std::optional<IconGroup> iconFileGroup(const ByteSource& source) {
    const auto headerBytes = source.read(0, kIconFileHeaderSize);
    const auto header = headerBytes ? readIconFileHeader(*headerBytes) : std::nullopt;
    if (!header || header->reserved != 0 || header->type != 1 || header->count == 0) {
        return std::nullopt;
    }
    const std::size_t count = std::min<std::size_t>(header->count, kMostIconEntries);
    const auto directoryBytes = source.read(0, kIconFileHeaderSize + count * kIconDirectoryEntrySize);
    if (!directoryBytes) {
        return std::nullopt;
    }
    // The directory read must not be told of more entries than were fetched: a header that states
    // more than kMostIconEntries is cut to that count first.
    IconFileHeader counted = *header;
    counted.count = static_cast<std::uint16_t>(count);
    const auto entries = readIconDirectory(*directoryBytes, counted);
    // entriesRead counts the entries before unusable ones are dropped, so it can exceed the number
    // of images. A group left with no image at all is still returned.
    IconGroup group{{}, {}, entries ? entries->size() : 0};
    for (const IconDirectoryEntry& stated : entries.value_or(std::vector<IconDirectoryEntry>{})) {
        if (!source.holds(stated.imageOffset, stated.bytesInResource) ||
            stated.bytesInResource > kMaxResourceBytes) {
            continue;
        }
        // The file's two-byte colour count is split into the group's colour count and reserved
        // byte: 0x0110 becomes 0x10 and 0x01. fileColorCount() in GroupExport.cpp joins them
        // again. The last 0 is the resource id, which an icon file's image lacks.
        const GroupIconEntry entry{stated.width,
                                   stated.height,
                                   static_cast<std::uint8_t>(stated.colorCount & 0xFF),
                                   static_cast<std::uint8_t>(stated.colorCount >> 8),
                                   stated.planes,
                                   stated.bitCount,
                                   stated.bytesInResource,
                                   0};
        if (auto image =
                outlined(source, entry, {stated.imageOffset, stated.bytesInResource}, kIconFileRules)) {
            group.images.push_back(*image);
        }
    }
    return group;
}

// The casts matter: std::toupper is undefined for a negative char, which a byte above 127 may be.
bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}
}  // namespace

// A file with the DOS signature is never tried as an icon file: without groups it is NoIconGroup,
// while NotIconHolder is for input that is neither.
IconGroups IconGroups::read(const ByteSource& source) {
    if (hasDosSignature(source)) {
        IconGroups groups(source, GroupsFailure::None);
        groups.resources_ = readProgramIconResources(source);
        if (!groups.resources_ || groups.resources_->groupCount() == 0) {
            return IconGroups(source, GroupsFailure::NoIconGroup);
        }
        return groups;
    }
    auto group = iconFileGroup(source);
    if (!group) {
        return IconGroups(source, GroupsFailure::NotIconHolder);
    }
    IconGroups groups(source, GroupsFailure::None);
    groups.iconFileGroup_ = std::move(*group);
    return groups;
}

std::size_t IconGroups::count() const {
    if (failure_ != GroupsFailure::None) {
        return 0;
    }
    return resources_ ? resources_->groupCount() : 1;
}

// Only for program files, as it uses resources_. A failed read is remembered as well, so it is not
// tried again.
const std::optional<std::vector<GroupIconEntry>>& IconGroups::entriesAt(const ResourcePlace& group) const {
    const auto found = entriesRead_.find(group);
    if (found != entriesRead_.end()) {
        return found->second;
    }
    return entriesRead_.emplace(group, readGroupIconEntries(*resources_, group)).first->second;
}

// Keyed by place alone and made with a blank entry, since several group entries may lead to the
// same image; group() fills in the entry on its own copy.
const std::optional<StoredImage>& IconGroups::imageAt(const ResourcePlace& place) const {
    const auto found = imagesRead_.find(place);
    if (found != imagesRead_.end()) {
        return found->second;
    }
    return imagesRead_.emplace(place, outlined(*source_, GroupIconEntry{}, place, kProgramFileRules))
        .first->second;
}

// For an icon file `index` is ignored. A program's group whose place or entries cannot be read
// still comes back with its label, but empty.
IconGroup IconGroups::group(std::size_t index) const {
    if (!resources_) {
        return iconFileGroup_;
    }
    IconGroup group{resources_->groupLabel(index), {}, 0};
    const auto groupPlace = resources_->groupPlace(index);
    if (!groupPlace || !entriesAt(*groupPlace)) {
        return group;
    }
    const std::vector<GroupIconEntry>& entries = *entriesAt(*groupPlace);
    group.entriesRead = entries.size();
    for (const GroupIconEntry& entry : entries) {
        auto place = resources_->iconPlace(entry.id);
        if (!place) {
            continue;
        }
        // A 16-bit program's resource runs on to the end of its alignment unit; the group states
        // where the image itself ends.
        if (entry.bytesInResource <= place->size &&
            place->size - entry.bytesInResource < resources_->lengthUnit()) {
            // With a unit of 16, a stated 740 in a resource of 752 is 12 short, so the size
            // becomes 740; in one of 768 it is 28 short and the size stays. The first test also
            // keeps the unsigned subtraction from wrapping.
            place->size = entry.bytesInResource;
        }
        if (const std::optional<StoredImage>& image = imageAt(*place)) {
            group.images.push_back(*image);
            group.images.back().entry = entry;
        }
    }
    return group;
}

// A text that is wholly a number fitting 32 bits is matched against ids only, so "7" never finds a
// group named "7"; any other text is matched against names, without regard to case. The first
// match wins. An icon file has no labels to search, so the result is empty.
std::optional<std::size_t> IconGroups::find(const std::string& id) const {
    std::uint32_t number = 0;
    const char* const last = std::to_address(id.end());
    const auto [end, error] = std::from_chars(id.data(), last, number);
    const bool numbered = !id.empty() && error == std::errc{} && end == last;
    for (std::size_t i = 0; resources_ && i < count(); ++i) {
        const GroupLabel label = resources_->groupLabel(i);
        if (numbered ? label.id == number : !label.id && !label.name.empty() && sameName(label.name, id)) {
            return i;
        }
    }
    return std::nullopt;
}

// directoryFile() writes place.size as the image's length before it asks for these bytes, so both
// must go by the same size.
std::optional<std::vector<std::byte>> IconGroups::imageBytes(const StoredImage& image) const {
    return source_->read(image.place.offset, static_cast<std::size_t>(image.place.size));
}

// The rules follow the kind of source, as they did when the image was outlined.
DecodedImage IconGroups::decode(const StoredImage& image) const {
    return decodeIconImageAt(*source_, image.place.offset, image.place.size, platform::Size{0, 0},
                             iconFile() ? kIconFileRules : kProgramFileRules);
}

// Size and depth come from the image's own header, not from the group's entry, as in "256x256
// 32-bit PNG".
std::string describeImage(const StoredImage& image) {
    return std::to_string(image.outline.width) + "x" + std::to_string(image.outline.height) + " " +
           std::to_string(image.bitsPerPixel) + "-bit " + (image.png ? "PNG" : "BMP");
}

}  // namespace quillbeck
