#include "icons/FirstIconGroup.h"

namespace quillbeck {

FirstIconGroup FirstIconGroup::read(const ByteSource& source) {
    IconContainer container = IconContainer::open(source);
    // Icon files, cursor files and animated cursors are not programs: the thumbnailer leaves them
    // to others.
    if (container.type() != ContainerType::ProgramFile) {
        return FirstIconGroup(GroupFailure::NotProgram);
    }
    if (container.count(GroupKind::Icon) == 0) {
        return FirstIconGroup(GroupFailure::NoIconGroup);
    }
    IconGroup group = container.group(GroupKind::Icon, 0);
    if (!group.directory || !source.holds(group.directory->offset, group.directory->size)) {
        return FirstIconGroup(GroupFailure::NoIconGroup);
    }
    if (group.images.empty()) {
        return FirstIconGroup(GroupFailure::Malformed);
    }
    return FirstIconGroup(std::move(container), std::move(group));
}

}  // namespace quillbeck
