#pragma once

#include "icons/IconContainer.h"
#include "icons/IconImageDecoder.h"
#include "icons/IconFileReader.h"
#include "platform/graphics/IconHandles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace quillbeck {

// What decides which image of an icon group makes a thumbnail: its real size, and how many
// colours it has.
struct ThumbnailCandidate {
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Higher is more colours: the bit count the group states, and above every bit count an
    // image with alpha (PNG data, or 32 bits with alpha bytes).
    int colorRank = 0;
};

ThumbnailCandidate thumbnailCandidate(const GroupIconEntry& entry, const platform::IconImage& image);
// The best the image can be as a candidate once decoded, from its header: its size, and the alpha
// rank where it can have alpha bytes.
ThumbnailCandidate hopedCandidate(const GroupIconEntry& entry, const ImageOutline& outline);

// Whether `candidate` makes a better thumbnail of `size` pixels than `best`: the smallest image
// whose longer side reaches `size`; failing that, the largest; at equal size the one with more
// colours. Equal candidates leave `best` chosen, so the earlier image wins.
bool betterThumbnail(const ThumbnailCandidate& candidate, const ThumbnailCandidate& best, int size);

// The image of a group that makes the best thumbnail of `size`, decoded; or none, and whether an
// image too large to hold was among those that did not decode.
struct ChosenImage {
    std::optional<std::size_t> index;  // among the images chosen from
    platform::IconImage image;
    bool outOfResources = false;
};

// Chooses as decoding every image would, decoding only those that can still win: best first by
// what they declare, and only while the next can beat the best decoded so far. A group whose
// images all hope to win decodes no more images, and no more pixels in all, than one image of the
// largest size and a few of Windows' largest. `decode(i)` decodes the `i`-th image.
ChosenImage chooseThumbnailImage(std::span<const StoredImage> images, int size,
                                 const std::function<DecodedImage(std::size_t)>& decode);

// The same among a group's images, of those at one offset only the first, each decoded at its own
// size; the index is in the group's images.
ChosenImage chooseGroupImage(const IconContainer& container, const IconGroup& group, int size);

}  // namespace quillbeck
