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

}  // namespace quillbeck
