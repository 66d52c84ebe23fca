#pragma once

#include "platform/graphics/IconHandles.h"
#include "preview/ByteSource.h"
#include "preview/ProgramIconExtractor.h"

#include <functional>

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

// Hands every image of the program file's first icon group that decodes to `visit`, in the
// group's order, one at a time: only one image's bytes are held at once. An image that is
// listed twice is visited once; an image that does not decode is passed over. Fails when the
// file has no such group or no image of it decodes.
GroupFailure visitFirstIconGroup(const ByteSource& source,
                                 const std::function<void(DecodedGroupImage&&)>& visit);

}  // namespace quillbeck
