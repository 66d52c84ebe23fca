#pragma once

// Which entry of an icon directory becomes an icon of the system icon size: as the system loads
// an icon file, and as it extracts the icon of a program file. The two rules differ.

#include "icons/ContainerReader.h"
#include "icons/IconFileReader.h"
#include "platform/graphics/ScreenFacts.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillbeck {

// A colour count of 0 means "more than the byte can count" and compares as the largest signed
// 32-bit value; so does a screen with more than 8 bits per pixel.
inline constexpr std::int64_t kManyColors = 2147483647;

// The entry of an icon file that becomes the icon, by index, for a target size: colours never
// fewer than the best so far and never above the screen's limit, a size never farther from the
// target nor larger when it is as far; the last of equal candidates wins. An icon file's entry
// counts its colours in the colour-count byte and the reserved byte after it, read together as
// one number. Only the first kMostIconEntries entries are candidates. `entries` must not be empty.
std::size_t chooseIconEntry(std::span<const GroupIconEntry> entries, platform::Size target,
                            std::int64_t screenColors);

// The statement of an icon file's directory whose image loading it makes the icon from on this
// screen: chooseIconEntry at the system icon size, within the colours the screen can show (2 to
// the power of its bits per pixel up to 8 bits, else kManyColors).
std::size_t chooseIconFileStatement(std::span<const ImageStatement> statements);

// The group entry that best fits the target: the smallest |dw| + |dh| (the first to reach it
// sets the pair of differences); among the entries with exactly that pair, the bit count
// closest to the screen's depth; on a tie, the earlier one. Only the first kMostIconEntries
// entries are candidates. `entries` must not be empty.
std::size_t chooseGroupIconEntry(std::span<const GroupIconEntry> entries, platform::Size target,
                                 int screenDepth);

}  // namespace quillbeck
