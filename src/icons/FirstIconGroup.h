#pragma once

#include "icons/ByteSource.h"
#include "icons/IconImageDecoder.h"
#include "icons/IconResources.h"
#include "icons/ProgramIconExtractor.h"
#include "platform/graphics/IconHandles.h"

#include <memory>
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

// One image of the group, decoded at its own size, with what the group's directory states.
struct DecodedGroupImage {
    GroupIconEntry entry;
    platform::IconImage image;
};

// One image of the group before it is decoded: the group's statement of it, where its bytes lie,
// and what its own header declares.
struct GroupImageOutline {
    GroupIconEntry entry;
    ResourcePlace place;
    ImageOutline outline;
};

// The first icon group of a program file, its images told apart by where their bytes begin:
// places at one offset hold one image, whatever lengths they state. Only the group's directory
// and the headers of its images are read, each directory of the file once; an image is read
// whole only when it is decoded.
class FirstIconGroup {
public:
    static FirstIconGroup read(const ByteSource& source);

    GroupFailure failure() const { return failure_; }
    // The images of the group's first kMostIconEntries entries in the group's order, each offset
    // once (as the first entry that leads to it states it); an image that is missing or whose
    // header is malformed is left out. Empty on failure.
    const std::vector<GroupImageOutline>& images() const { return images_; }
    // The image at its own size.
    DecodedImage decode(const GroupImageOutline& image) const;

private:
    explicit FirstIconGroup(GroupFailure failure) : failure_(failure) {}
    FirstIconGroup(const ByteSource& source, std::unique_ptr<IconResources> resources,
                   std::vector<GroupImageOutline> images)
        : source_(&source), resources_(std::move(resources)), images_(std::move(images)) {}

    GroupFailure failure_ = GroupFailure::None;
    const ByteSource* source_ = nullptr;
    std::unique_ptr<IconResources> resources_;
    std::vector<GroupImageOutline> images_;
};

}  // namespace quillbeck
