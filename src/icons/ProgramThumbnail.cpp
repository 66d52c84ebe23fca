#include "icons/ProgramThumbnail.h"

#include "icons/ThumbnailChoice.h"
#include "platform/graphics/PngImage.h"
#include "platform/graphics/SmoothReduction.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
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

namespace {
// The image made to fit `size` as programThumbnail does, as a PNG image: a larger image reduced
// smoothly, a smaller one enlarged by the largest whole factor that fits; nothing when it cannot
// be made.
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

// One image of the group, decoded at its own size, with what the group's directory states.
struct DecodedGroupImage {
    GroupIconEntry entry;
    platform::IconImage image;
};

struct Choice {
    std::optional<DecodedGroupImage> best;
    GroupFailure failure = GroupFailure::None;
};

// The image of the group that makes the best thumbnail of `size`, as if every image had been
// decoded.
Choice bestImage(const FirstIconGroup& first, int size) {
    ChosenImage chosen = chooseGroupImage(first.container(), first.group(), size);
    if (!chosen.index) {
        return Choice{{}, chosen.outOfResources ? GroupFailure::OutOfResources : GroupFailure::Malformed};
    }
    return Choice{DecodedGroupImage{first.group().images[*chosen.index].entry, std::move(chosen.image)},
                  GroupFailure::None};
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
