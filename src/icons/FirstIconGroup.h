#pragma once

#include "icons/ByteSource.h"
#include "icons/IconContainer.h"

#include <optional>
#include <vector>

namespace quillbeck {

// Why a program file yields no image of its first icon group.
enum class GroupFailure {
    None,
    NotProgram,      // not a Windows program or library file at all
    NoIconGroup,     // a program file without icons (or with headers too broken to find them)
    Malformed,       // the group's directory, or every image in it, is malformed
    OutOfResources,  // the only images that are not malformed are too large to hold
};

// The first icon group of a program file. Only the group's directory and the headers of its
// images are read, each directory of the file once; an image is read whole only when it is
// decoded.
class FirstIconGroup {
public:
    static FirstIconGroup read(const ByteSource& source);

    GroupFailure failure() const { return failure_; }
    // The file, and its first icon group with the images of the group's first kMostIconEntries
    // entries whose images are there and whose headers read; only on success.
    const IconContainer& container() const { return *container_; }
    const IconGroup& group() const { return group_; }

private:
    explicit FirstIconGroup(GroupFailure failure) : failure_(failure) {}
    FirstIconGroup(IconContainer container, IconGroup group)
        : container_(std::move(container)), group_(std::move(group)) {}

    GroupFailure failure_ = GroupFailure::None;
    std::optional<IconContainer> container_;
    IconGroup group_;
};

}  // namespace quillbeck
