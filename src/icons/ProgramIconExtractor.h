#pragma once

#include "icons/ByteSource.h"
#include "platform/files/ByteReader.h"
#include "platform/graphics/IconHandles.h"
#include "platform/graphics/ScreenFacts.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillbeck {

class IconResources;
struct ResourcePlace;

// One image of an icon group, as the group's directory states it (a 0 size stands for 256).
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

// One image of a cursor group, as the group's directory states it: the same 14 bytes as an icon
// group's entry, its sizes 16-bit and the height that of the image and its mask together.
struct GroupCursorEntry {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t bytesInResource = 0;
    std::uint16_t id = 0;
};
template <typename Visit>
constexpr void fields(GroupCursorEntry& entry, Visit&& visit) {
    visit(entry.width);
    visit(entry.height);
    visit(entry.planes);
    visit(entry.bitCount);
    visit(entry.bytesInResource);
    visit(entry.id);
}
static_assert(platform::diskSizeOf<GroupCursorEntry>() == kGroupIconEntrySize);

// The group entry that best fits the target: the smallest |dw| + |dh| (the first to reach it
// sets the pair of differences); among the entries with exactly that pair, the bit count
// closest to the screen's depth; on a tie, the earlier one. Only the first kMostIconEntries
// entries are candidates. `entries` must not be empty.
std::size_t chooseGroupIconEntry(std::span<const GroupIconEntry> entries, platform::Size target,
                                 int screenDepth);

// The icon of the `groupIndex`-th icon group of a Windows program or library file (PE32, PE32+
// or 16-bit NE), groups counted in the order its resource directory stores them, first language
// of each. The image is made into an icon of exactly the system icon size. Only the headers, the
// section table and the resources needed are read. None for a file without icons, a file that
// cannot be opened, any malformed file, and when memory runs out; nothing is raised.
platform::IconHandle extractProgramIcon(const ByteSource& source, std::size_t groupIndex = 0);
platform::IconHandle extractProgramIcon(const std::string& path, std::size_t groupIndex = 0);

// The shell's call: fills `largeIcons` with up to `icons` large icons from the `iconIndex`-th
// group on, and gives how many it made. Small icons are not made; their places, if given, get
// none. A negative index (a resource id) finds nothing.
unsigned ExtractIconExA(const std::string& path, int iconIndex, platform::IconHandle* largeIcons,
                        platform::IconHandle* smallIcons, unsigned icons);

// Every Windows program or library file begins with a DOS header and its "MZ".
bool hasDosSignature(const ByteSource& source);

// The icon resources of a PE or NE program file, found through its DOS header; nothing for any
// other file, a malformed one, or one without a resource directory.
std::unique_ptr<IconResources> readProgramIconResources(const ByteSource& source);

// The entries of the icon group's directory at `group`, the first kMostIconEntries of them, read
// no further than they reach; nothing when it holds none or they are cut short.
std::optional<std::vector<GroupIconEntry>> readGroupIconEntries(const IconResources& resources,
                                                                const ResourcePlace& group);
// The same for a cursor group's directory.
std::optional<std::vector<GroupCursorEntry>> readGroupCursorEntries(const IconResources& resources,
                                                                    const ResourcePlace& group);

}  // namespace quillbeck
