#include "icons/FirstIconGroup.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quillbeck {

FirstIconGroup FirstIconGroup::read(const ByteSource& source) {
    if (!hasDosSignature(source)) {
        return FirstIconGroup(GroupFailure::NotProgram);
    }
    auto resources = readProgramIconResources(source);
    const auto groupPlace = resources ? resources->groupPlace(GroupKind::Icon, 0) : std::nullopt;
    if (!groupPlace || !source.holds(groupPlace->offset, groupPlace->size)) {
        return FirstIconGroup(GroupFailure::NoIconGroup);
    }
    const auto entries = readGroupIconEntries(*resources, *groupPlace);
    if (!entries) {
        return FirstIconGroup(GroupFailure::Malformed);
    }
    std::vector<GroupImageOutline> images;
    std::vector<std::uint64_t> offsetsSeen;
    for (const GroupIconEntry& entry : *entries) {
        const auto place = resources->imagePlace(GroupKind::Icon, entry.id);
        if (!place || std::ranges::find(offsetsSeen, place->offset) != offsetsSeen.end()) {
            continue;
        }
        offsetsSeen.push_back(place->offset);
        const auto head = resources->read(*place, kImageOutlineBytes);
        const auto outline = head ? outlineIconImage(*head, kProgramFileRules) : std::nullopt;
        if (outline) {
            images.push_back({entry, *place, *outline});
        }
    }
    if (images.empty()) {
        return FirstIconGroup(GroupFailure::Malformed);
    }
    return FirstIconGroup(source, std::move(resources), std::move(images));
}

DecodedImage FirstIconGroup::decode(const GroupImageOutline& image) const {
    return decodeIconImageAt(*source_, image.place.offset, image.place.size, platform::Size{0, 0},
                             kProgramFileRules);
}

}  // namespace quillbeck
