/*
 * Makes a PNG thumbnail from a program's first icon group. programThumbnail keeps the best of the
 * images visitFirstIconGroup hands it, withTransparency folds the mask into the pixels, and
 * thumbnailPng fits the result to the size and encodes it. The mask has to be applied first,
 * because thumbnailPng receives only the bitmap.
 */
#include "preview/ProgramThumbnail.h"

#include "platform/graphics/PngImage.h"
#include "platform/graphics/SmoothReduction.h"
#include "preview/ThumbnailChoice.h"

#include <algorithm>
#include <cstdint>

namespace quillbeck {

namespace {
using platform::Bgra;
using platform::Bitmap;
using platform::kOpaque;

// The side `side` of an image whose longer side `longer` becomes `size`, at least one pixel.
int reducedSide(int side, int longer, int size) {
    // Adding half the divisor rounds to the nearest pixel. With `longer` 256 and `size` 96, a side
    // of 128 gives (12288 + 128) / 256 = 48; a side of 1 gives 0, which is raised to 1.
    const std::int64_t scaled = (std::int64_t{side} * size + longer / 2) / longer;
    return static_cast<int>(std::max<std::int64_t>(scaled, 1));
}

ProgramThumbnail noThumbnail(GroupFailure failure) {
    return ProgramThumbnail{{}, failure};
}
}  // namespace

Bitmap withTransparency(const platform::IconImage& image) {
    Bitmap result = image.color;
    // A bitmap with its own alpha is returned unchanged and the mask is ignored.
    if (result.hasAlpha()) {
        return result;
    }
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            const bool transparent = image.mask.transparent(x, y);
            const Bgra color = result.pixel(x, y);
            result.setPixel(x, y, transparent ? Bgra{0, 0, 0, 0} : Bgra{color.b, color.g, color.r, kOpaque});
        }
    }
    return result;
}

std::optional<std::vector<std::byte>> thumbnailPng(const Bitmap& image, int size) {
    if (image.empty()) {
        return std::nullopt;
    }
    const int longer = std::max(image.width(), image.height());
    if (longer > size) {
        const auto reduced = platform::reducedSmoothly(image, reducedSide(image.width(), longer, size),
                                                       reducedSide(image.height(), longer, size));
        return reduced ? platform::encodePng(*reduced) : std::nullopt;
    }
    // `longer` is at most `size` here, so the whole quotient is at least 1: 128 / 48 gives 2.
    return platform::encodePng(image, size / longer);
}

ProgramThumbnail programThumbnail(const ByteSource& source, int size) {
    std::optional<DecodedGroupImage> best;
    ThumbnailCandidate bestCandidate;
    const GroupFailure failure = visitFirstIconGroup(source, [&](DecodedGroupImage&& image) {
        // Worked out before `image` is moved from below.
        const ThumbnailCandidate candidate = thumbnailCandidate(image.entry, image.image);
        if (!best || betterThumbnail(candidate, bestCandidate, size)) {
            best = std::move(image);
            bestCandidate = candidate;
        }
    });
    if (failure != GroupFailure::None) {
        return noThumbnail(failure);
    }
    auto png = thumbnailPng(withTransparency(best->image), size);
    if (!png) {
        return noThumbnail(GroupFailure::OutOfResources);
    }
    return ProgramThumbnail{std::move(*png), GroupFailure::None};
}

}  // namespace quillbeck
