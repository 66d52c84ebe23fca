#pragma once

#include "icons/ByteSource.h"
#include "icons/FirstIconGroup.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/IconHandles.h"

#include <cstddef>
#include <vector>

namespace quillbeck {

// The thumbnail sizes a caller may ask for, in pixels along the longer side: up to the largest
// size file managers ask for.
inline constexpr int kSmallestThumbnailSize = 1;
inline constexpr int kLargestThumbnailSize = 1024;

struct ProgramThumbnail {
    std::vector<std::byte> png;
    GroupFailure failure = GroupFailure::None;
    bool ok() const { return failure == GroupFailure::None; }
};

// A PNG thumbnail of a program or library file's icon, at most `size` pixels along its longer
// side: from the first icon group, the smallest image whose longer side reaches `size`, reduced
// smoothly to it; when every image is smaller, the largest, enlarged nearest-neighbour by the
// largest whole factor that fits in `size`, so that it stays crisp. At equal size the image with
// the most colours wins. `size` must lie within the sizes above.
ProgramThumbnail programThumbnail(const ByteSource& source, int size);

// The icon's colours with straight alpha: an image with alpha bytes keeps them; any other image
// is opaque where its mask is clear and fully transparent where it is set.
platform::Bitmap withTransparency(const platform::IconImage& image);

}  // namespace quillbeck
