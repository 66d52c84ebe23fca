/*
 * Turns one icon group of a program file into an icon handle. The container finds the group's
 * image statements, one is chosen for the system icon size and the screen's colour depth, and its
 * image is decoded and made into an icon. A step that finds nothing yields kNoIcon, so callers
 * cannot tell one failure from another.
 */
#include "icons/ProgramIconExtractor.h"

#include "icons/IconContainer.h"
#include "icons/IconEntryChoice.h"
#include "icons/IconImageDecoder.h"

#include <algorithm>
#include <new>
#include <vector>

namespace quillbeck {

namespace {
using platform::IconHandle;
using platform::kNoIcon;

IconHandle iconOfImage(const ByteSource& source, const ResourcePlace& place) {
    DecodedImage decoded =
        decodeIconImageAt(source, place.offset, place.size, platform::systemIconSize(), kProgramFileRules);
    return decoded.ok() ? platform::createIcon(std::move(decoded.image)) : kNoIcon;
}

IconHandle iconOfGroup(const ByteSource& source, std::size_t groupIndex) {
    const IconContainer container = IconContainer::open(source);
    // An icon file is turned away here too, even where the container can read it.
    if (container.type() != ContainerType::ProgramFile) {
        return kNoIcon;
    }
    const auto& statements = container.statements(GroupKind::Icon, groupIndex);
    if (!statements) {
        return kNoIcon;
    }
    // Copied one for one and in order, so the index chosen among the entries also picks the
    // matching statement.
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

}  // namespace quillbeck
