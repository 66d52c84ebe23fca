#pragma once

// How icon and cursor directories lie on disk, in icon and cursor files and in the group
// resources of program files, and the bounds-checked reading of them.

#include "platform/files/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// One image of an icon group, as the group's directory states it (a 0 size stands for 256): the
// directory entry of an icon file with the image's resource number in place of its offset.
struct GroupIconEntry {
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint8_t colorCount = 0;
    std::uint8_t reserved = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t bytesInResource = 0;
    std::uint16_t id = 0;
};
template <typename Visit>
constexpr void fields(GroupIconEntry& entry, Visit&& visit) {
    visit(entry.width);
    visit(entry.height);
    visit(entry.colorCount);
    visit(entry.reserved);
    visit(entry.planes);
    visit(entry.bitCount);
    visit(entry.bytesInResource);
    visit(entry.id);
}
// On disk the entry is 14 bytes; in memory the struct is padded after its last field.
inline constexpr std::size_t kGroupIconEntrySize = platform::diskSizeOf<GroupIconEntry>();
static_assert(kGroupIconEntrySize == 14);
static_assert(offsetof(GroupIconEntry, id) + sizeof(GroupIconEntry::id) == kGroupIconEntrySize);

// The point of a cursor image that is the pointer's tip, from its top left corner: what a cursor
// resource's bytes begin with, and what a cursor file's entry states in place of planes and bit
// count.
struct Hotspot {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    friend bool operator==(const Hotspot&, const Hotspot&) = default;
};
template <typename Visit>
constexpr void fields(Hotspot& hotspot, Visit&& visit) {
    visit(hotspot.x);
    visit(hotspot.y);
}
static_assert(platform::diskSizeOf<Hotspot>() == 4);

inline constexpr std::size_t kIconFileHeaderSize = platform::diskSizeOf<IconFileHeader>();
inline constexpr std::size_t kIconDirectoryEntrySize = platform::diskSizeOf<IconDirectoryEntry>();
// Where the image of an icon file with one entry lies: right after its directory.
inline constexpr std::uint32_t kOneEntryImageOffset = kIconFileHeaderSize + kIconDirectoryEntrySize;

std::optional<IconFileHeader> readIconFileHeader(std::span<const std::byte> file);

// The most entries of an icon file's directory, or of an icon group's, that are looked at; later
// ones are passed over. Real icons hold a few sizes at a few depths each, a few dozen entries at
// the very most; the directory's count can state 65,535.
inline constexpr std::size_t kMostIconEntries = 256;

// Whether the whole directory the header states, every entry of its count, lies in `size` bytes.
bool directoryInside(const IconFileHeader& header, std::uint64_t size);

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

// The entry's image data, or nothing when it does not lie inside the file.
std::optional<std::span<const std::byte>> entryImageData(std::span<const std::byte> file,
                                                         const IconDirectoryEntry& entry);

}  // namespace quillbeck
