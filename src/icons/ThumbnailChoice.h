#pragma once

#include "icons/IconContainer.h"
#include "platform/graphics/IconHandles.h"

#include <cstddef>
#include <optional>

namespace quillbeck {

// The image of a group that makes the best thumbnail of `size`, decoded; or none, and whether an
// image too large to hold was among those that did not decode.
struct ChosenImage {
    std::optional<std::size_t> index;  // among the images chosen from
    platform::IconImage image;
    bool outOfResources = false;
};

// The image of the group that makes the best thumbnail of `size`, among its images of those at
// one offset only the first, each decoded at its own size; the index is in the group's images.
// Chosen as decoding every image would, decoding only those that can still win: best first by
// what they declare, and only while the next can beat the best decoded so far. A group whose
// images all hope to win decodes no more images, and no more pixels in all, than one image of the
// largest size and a few of Windows' largest.
ChosenImage chooseGroupImage(const IconContainer& container, const IconGroup& group, int size);

}  // namespace quillbeck
