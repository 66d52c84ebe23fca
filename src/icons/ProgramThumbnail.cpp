#include "icons/ProgramThumbnail.h"

#include "icons/ThumbnailChoice.h"
#include "platform/graphics/PngImage.h"
#include "platform/graphics/SmoothReduction.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace quillbeck {

namespace {
using platform::Bgra;
using platform::Bitmap;
using platform::kOpaque;

// The side `side` of an image whose longer side `longer` becomes `size`, at least one pixel.
int reducedSide(int side, int longer, int size) {
    const std::int64_t scaled = (std::int64_t{side} * size + longer / 2) / longer;
    return static_cast<int>(std::max<std::int64_t>(scaled, 1));
}

ProgramThumbnail noThumbnail(GroupFailure failure) {
    return ProgramThumbnail{{}, failure};
}
}  // namespace

namespace {
// The image's colours made transparent where its mask is set, in place: an image of the largest
// size is 4 MiB, which a copy would touch all over again.
Bitmap takeWithTransparency(platform::IconImage&& image) {
    Bitmap result = std::move(image.color);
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
}  // namespace

Bitmap withTransparency(const platform::IconImage& image) {
    return takeWithTransparency(platform::IconImage(image));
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
    return platform::encodePng(image, size / longer);
}

namespace {
// Of a group's images only those that can still beat the best one decoded so far are decoded,
// best first by what their headers declare. A real icon decodes one image; two or three where an
// image of 32 bits turns out to have no alpha and another of its size may have. These bounds stop
// a file whose images all hope to win (PNG images or 32-bit ones of one size, without alpha) from
// having every one of them decoded: no more images, and no more pixels in all, than one image of
// the largest size and a few of Windows' largest (256 x 256).
constexpr int kMostImagesDecoded = 16;
constexpr std::int64_t kWindowsLargestPixels = std::int64_t{256} * 256;
constexpr std::int64_t kMostPixelsDecoded = platform::kMaxDecodedPixels + 4 * kWindowsLargestPixels;

struct Ranked {
    const GroupImageOutline* image;
    std::size_t order;  // in the group
    ThumbnailCandidate hoped;
};

// Whether `candidate` (the `order`-th image of the group) beats `best`: a better one, or as good
// and earlier in the group.
bool beats(const ThumbnailCandidate& candidate, std::size_t order, const ThumbnailCandidate& best,
           std::size_t bestOrder, int size) {
    return betterThumbnail(candidate, best, size) ||
           (!betterThumbnail(best, candidate, size) && order < bestOrder);
}

struct Choice {
    std::optional<DecodedGroupImage> best;
    GroupFailure failure = GroupFailure::None;
};

// The image of the group that makes the best thumbnail of `size`, as if every image had been
// decoded: an image's decoded size is the one its header declares, and its colours rank no higher
// than hoped, so once the next image's hopes cannot beat the best decoded, none after it can.
Choice bestImage(const FirstIconGroup& group, int size) {
    std::vector<Ranked> ranked;
    for (std::size_t i = 0; i < group.images().size(); ++i) {
        const GroupImageOutline& image = group.images()[i];
        ranked.push_back({&image, i, hopedCandidate(image.entry, image.outline)});
    }
    std::ranges::stable_sort(
        ranked, [size](const Ranked& a, const Ranked& b) { return betterThumbnail(a.hoped, b.hoped, size); });
    Choice choice;
    ThumbnailCandidate bestCandidate;
    std::size_t bestOrder = 0;
    bool anyOutOfResources = false;
    int decodes = 0;
    std::int64_t pixels = 0;
    for (const Ranked& next : ranked) {
        if (choice.best && !beats(next.hoped, next.order, bestCandidate, bestOrder, size)) {
            break;
        }
        // An image larger than any that decodes is refused before anything is allocated for it,
        // and costs nothing.
        const ImageOutline& outline = next.image->outline;
        if (platform::fitsDecodedImage(outline.width, outline.height)) {
            pixels += outline.width * outline.height;
            if (++decodes > kMostImagesDecoded || pixels > kMostPixelsDecoded) {
                anyOutOfResources = true;
                break;
            }
        }
        DecodedImage decoded = group.decode(*next.image);
        if (!decoded.ok()) {
            anyOutOfResources = anyOutOfResources || decoded.failure == DecodeFailure::OutOfResources;
            continue;
        }
        const ThumbnailCandidate candidate = thumbnailCandidate(next.image->entry, decoded.image);
        if (!choice.best || beats(candidate, next.order, bestCandidate, bestOrder, size)) {
            choice.best = DecodedGroupImage{next.image->entry, std::move(decoded.image)};
            bestCandidate = candidate;
            bestOrder = next.order;
        }
    }
    if (!choice.best) {
        choice.failure = anyOutOfResources ? GroupFailure::OutOfResources : GroupFailure::Malformed;
    }
    return choice;
}

ProgramThumbnail thumbnailOf(const ByteSource& source, int size) {
    const FirstIconGroup group = FirstIconGroup::read(source);
    if (group.failure() != GroupFailure::None) {
        return noThumbnail(group.failure());
    }
    Choice choice = bestImage(group, size);
    if (!choice.best) {
        return noThumbnail(choice.failure);
    }
    auto png = thumbnailPng(takeWithTransparency(std::move(choice.best->image)), size);
    if (!png) {
        return noThumbnail(GroupFailure::OutOfResources);
    }
    return ProgramThumbnail{std::move(*png), GroupFailure::None};
}
}  // namespace

ProgramThumbnail programThumbnail(const ByteSource& source, int size) {
    try {
        return thumbnailOf(source, size);
    } catch (const std::bad_alloc&) {
        return noThumbnail(GroupFailure::OutOfResources);
    }
}

}  // namespace quillbeck
