#include "icons/ProgramIconExtractor.h"

#include "icons/IconContainer.h"
#include "icons/IconFileReader.h"
#include "icons/IconImageDecoder.h"
#include "icons/IconResources.h"
#include "icons/SignaturesAndResourceTypes.h"
#include "platform/files/ByteReader.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <vector>

namespace quillbeck {

namespace {
using platform::ByteReader;
using platform::IconHandle;
using platform::kNoIcon;

constexpr int kStatedZeroSize = 256;

int statedSize(std::uint8_t stated) {
    return stated == 0 ? kStatedZeroSize : stated;
}

struct SizeDifference {
    int width = 0;
    int height = 0;
    int sum() const { return width + height; }
    friend bool operator==(const SizeDifference&, const SizeDifference&) = default;
};

SizeDifference differenceOf(const GroupIconEntry& entry, platform::Size target) {
    return {std::abs(statedSize(entry.width) - target.width),
            std::abs(statedSize(entry.height) - target.height)};
}

IconHandle iconOfImage(const ByteSource& source, const ResourcePlace& place) {
    DecodedImage decoded =
        decodeIconImageAt(source, place.offset, place.size, platform::systemIconSize(), kProgramFileRules);
    return decoded.ok() ? platform::createIcon(std::move(decoded.image)) : kNoIcon;
}
}  // namespace

std::size_t chooseGroupIconEntry(std::span<const GroupIconEntry> entries, platform::Size target,
                                 int screenDepth) {
    entries = entries.first(std::min(entries.size(), kMostIconEntries));
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (differenceOf(entries[i], target).sum() < differenceOf(entries[nearest], target).sum()) {
            nearest = i;
        }
    }
    const SizeDifference difference = differenceOf(entries[nearest], target);
    std::size_t best = nearest;
    for (std::size_t i = nearest + 1; i < entries.size(); ++i) {
        if (differenceOf(entries[i], target) == difference &&
            std::abs(entries[i].bitCount - screenDepth) < std::abs(entries[best].bitCount - screenDepth)) {
            best = i;
        }
    }
    return best;
}

namespace {
IconHandle iconOfGroup(const ByteSource& source, std::size_t groupIndex) {
    const IconContainer container = IconContainer::open(source);
    if (container.type() != ContainerType::ProgramFile) {
        return kNoIcon;
    }
    const auto& statements = container.statements(GroupKind::Icon, groupIndex);
    if (!statements) {
        return kNoIcon;
    }
    std::vector<GroupIconEntry> entries;
    std::ranges::transform(*statements, std::back_inserter(entries), &ImageStatement::entry);
    // The image is decoded from the whole resource the chosen entry names, as the system does.
    const ImageStatement& chosen = (*statements)[chooseGroupIconEntry(entries, platform::systemIconSize(),
                                                                      platform::screenColorDepth())];
    return chosen.place ? iconOfImage(source, *chosen.place) : kNoIcon;
}
}  // namespace

IconHandle extractProgramIcon(const ByteSource& source, std::size_t groupIndex) {
    try {
        return iconOfGroup(source, groupIndex);
    } catch (const std::bad_alloc&) {
        return kNoIcon;
    }
}

IconHandle extractProgramIcon(const std::string& path, std::size_t groupIndex) {
    const auto source = FileByteSource::open(path);
    return source ? extractProgramIcon(*source, groupIndex) : kNoIcon;
}

unsigned ExtractIconExA(const std::string& path, int iconIndex, IconHandle* largeIcons,
                        IconHandle* smallIcons, unsigned icons) {
    // The caller's arrays, each `icons` long where given.
    const std::span<IconHandle> small(smallIcons, smallIcons != nullptr ? icons : 0);
    const std::span<IconHandle> large(largeIcons, largeIcons != nullptr ? icons : 0);
    std::fill(small.begin(), small.end(), kNoIcon);
    unsigned made = 0;
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] =
            iconIndex < 0 ? kNoIcon : extractProgramIcon(path, static_cast<std::size_t>(iconIndex) + i);
        if (large[i] != kNoIcon) {
            ++made;
        }
    }
    return made;
}

}  // namespace quillbeck
