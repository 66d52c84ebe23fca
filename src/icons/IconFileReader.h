#pragma once

#include "icons/SignaturesAndResourceTypes.h"
#include "platform/files/ByteReader.h"
#include "platform/graphics/ScreenFacts.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillbeck {

// The 6 bytes at the start of an icon file, and of an icon group resource in a program file.
struct IconFileHeader {
    std::uint16_t reserved = 0;
    std::uint16_t type = 0;
    std::uint16_t count = 0;
};
template <typename Visit>
constexpr void fields(IconFileHeader& header, Visit&& visit) {
    visit(header.reserved);
    visit(header.type);
    visit(header.count);
}
static_assert(sizeof(IconFileHeader) == 6 && platform::diskSizeOf<IconFileHeader>() == 6);

// One 16-byte directory entry. The colour count is the colour-count byte and the reserved byte
// after it, read together as one number.
struct IconDirectoryEntry {
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint16_t colorCount = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t bytesInResource = 0;
    std::uint32_t imageOffset = 0;
};
template <typename Visit>
constexpr void fields(IconDirectoryEntry& entry, Visit&& visit) {
    visit(entry.width);
    visit(entry.height);
    visit(entry.colorCount);
    visit(entry.planes);
    visit(entry.bitCount);
    visit(entry.bytesInResource);
    visit(entry.imageOffset);
}
static_assert(sizeof(IconDirectoryEntry) == 16 && platform::diskSizeOf<IconDirectoryEntry>() == 16);

inline constexpr std::size_t kIconFileHeaderSize = platform::diskSizeOf<IconFileHeader>();
inline constexpr std::size_t kIconDirectoryEntrySize = platform::diskSizeOf<IconDirectoryEntry>();
// Where the image of an icon file with one entry lies: right after its directory.
inline constexpr std::uint32_t kOneEntryImageOffset = kIconFileHeaderSize + kIconDirectoryEntrySize;

// A colour count of 0 means "more than the byte can count" and compares as the largest signed
// 32-bit value; so does a screen with more than 8 bits per pixel.
inline constexpr std::int64_t kManyColors = 2147483647;

std::optional<IconFileHeader> readIconFileHeader(std::span<const std::byte> file);

// The most entries of an icon file's directory, or of an icon group's, that are looked at; later
// ones are passed over. Real icons hold a few sizes at a few depths each, a few dozen entries at
// the very most; the directory's count can state 65,535.
inline constexpr std::size_t kMostIconEntries = 256;

// The header's count of entries after the header, or nothing when they do not all lie inside
// the bytes. An icon group's directory is read with its own entry, GroupIconEntry.
template <typename Entry = IconDirectoryEntry>
std::optional<std::vector<Entry>> readIconDirectory(std::span<const std::byte> file,
                                                    const IconFileHeader& header) {
    platform::ByteReader reader(file);
    if (!reader.seek(kIconFileHeaderSize)) {
        return std::nullopt;
    }
    return reader.readArray<Entry>(header.count);
}

// How many colours the screen can show: 2 to the power of its bits per pixel up to 8 bits, else
// kManyColors. The depth is taken as an unsigned 16-bit number, as the system's product is.
std::int64_t screenColorLimit(int bitsPerPixel);

// The entry that becomes the icon, by index, for a target size: colours never fewer than the
// best so far and never above the screen's limit, a size never farther from the target nor
// larger when it is as far; the last of equal candidates wins. Only the first kMostIconEntries
// entries are candidates. `entries` must not be empty.
std::size_t chooseIconEntry(std::span<const IconDirectoryEntry> entries, platform::Size target,
                            std::int64_t screenColors);

// The entry's image data, or nothing when it does not lie inside the file.
std::optional<std::span<const std::byte>> entryImageData(std::span<const std::byte> file,
                                                         const IconDirectoryEntry& entry);

// Icon files up to this size are read whole, in one read. Of a larger file only the header, the
// directory and the one image that becomes the icon are read, so that a file of any size costs
// about what a small one does.
inline constexpr std::uint64_t kWholeIconFileLimit = std::uint64_t{1} << 20;

enum class IconFileReadFailure { None, Open, Read };

// The bytes of an icon file that decoding needs, or which step failed.
struct IconFileRead {
    std::vector<std::byte> bytes;
    IconFileReadFailure failure = IconFileReadFailure::None;
    int errorNumber = 0;
};

// Reads an icon file (path as bytes) under a shared lock, closed again on every path. A file up
// to kWholeIconFileLimit comes back whole. Of a larger one comes back an icon file of the same
// header type that holds only the entry `choose` picks from its directory, with that entry's
// image when it lies inside the file and is no larger than a resource may be; where the directory
// or the image is missing the result lacks it too, so that decoding finds it malformed as it
// would the whole file. `choose` is asked only for a larger file with entries.
using IconEntryChooser = std::function<std::size_t(std::span<const IconDirectoryEntry>)>;
IconFileRead readIconFile(const std::string& path, const IconEntryChooser& choose);

}  // namespace quillbeck
