/*
 * Makes bitmaps and masks through one shared gate, allocationAllowed, which checks the size and
 * also plays out the failures a test has asked for. Refusal and lack of memory both reach the
 * caller as an empty optional.
 */
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <new>

namespace quillbeck::platform {

namespace {
int& failuresToInject() {
    static int count = 0;
    return count;
}

// An injected failure is used up by the call whatever its size. The product is taken in 64 bits,
// since 65536 x 65536 would overflow an int; 4096 x 4096 is exactly the limit and passes, as does
// a side of zero.
bool allocationAllowed(int width, int height) {
    if (failuresToInject() > 0) {
        --failuresToInject();
        return false;
    }
    return width >= 0 && height >= 0 && std::int64_t{width} * height <= Bitmap::kMaxPixels;
}
}  // namespace

std::optional<Bitmap> Bitmap::create(int width, int height, Bgra fill) {
    if (!allocationAllowed(width, height)) {
        return std::nullopt;
    }
    Bitmap bitmap;
    bitmap.width_ = width;
    bitmap.height_ = height;
    try {
        bitmap.pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return bitmap;
}

void Bitmap::fill(Bgra value) {
    std::fill(pixels_.begin(), pixels_.end(), value);
}

bool Bitmap::hasAlpha() const {
    return std::any_of(pixels_.begin(), pixels_.end(), [](Bgra pixel) { return pixel.a != 0; });
}

std::optional<Mask> Mask::create(int width, int height, bool transparent) {
    if (!allocationAllowed(width, height)) {
        return std::nullopt;
    }
    Mask mask;
    mask.width_ = width;
    mask.height_ = height;
    try {
        mask.bits_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                          transparent ? 1 : 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return mask;
}

ScopedBitmapFailure::ScopedBitmapFailure(int count) {
    failuresToInject() = count;
}

// Failures not used up are dropped, so none reaches later code.
ScopedBitmapFailure::~ScopedBitmapFailure() {
    failuresToInject() = 0;
}

}  // namespace quillbeck::platform
