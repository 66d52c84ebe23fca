#pragma once

#include "icons/IconImageDecoder.h"
#include "icons/ProgramIconExtractor.h"
#include "platform/graphics/IconHandles.h"

#include <cstdint>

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

}  // namespace quillbeck
