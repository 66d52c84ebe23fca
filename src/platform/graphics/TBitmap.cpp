/*
 * Keeps a bitmap's recorded size and its pixels in step. Both setters go through resize(), which
 * drops or replaces the pixels, and changed() passes the news to onChange when a handler is set.
 */
#include "platform/graphics/TBitmap.h"

#include "platform/system/Exceptions.h"
#include "platform/text/Messages.h"

#include <algorithm>

namespace quillbeck {

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

// The copy gets neither canvas nor handler: a canvas refers to the bitmap that made it.
TBitmap::TBitmap(const TBitmap& other)
    : width_(other.width_), height_(other.height_), pixels_(other.pixels_) {}

void TBitmap::setWidth(int width) {
    resize(width, height_);
}

void TBitmap::setHeight(int height) {
    resize(width_, height);
}

void TBitmap::resize(int width, int height) {
    if (width == width_ && height == height_) {
        return;
    }
    // On a new object setWidth(32) arrives here as 32 x 0 and only stores the numbers;
    // setHeight(16) then makes 32 x 16 pixels.
    if (width <= 0 || height <= 0) {
        width_ = width;
        height_ = height;
        pixels_.reset();
        return;
    }
    // A new bitmap starts white, as the white pattern fills it; earlier pixels are kept where
    // the two sizes overlap.
    auto made = platform::Bitmap::create(width, height, platform::kWhite);
    // Thrown before any member is touched, so the old size and pixels survive.
    if (!made) {
        throw EOutOfResources(messages::localText(messages::kOutOfResources));
    }
    if (pixels_) {
        const int overlapWidth = std::min(width, pixels_->width());
        for (int y = 0; y < std::min(height, pixels_->height()); ++y) {
            std::copy_n(pixels_->row(y).begin(), overlapWidth, made->row(y).begin());
        }
    }
    width_ = width;
    height_ = height;
    pixels_ = std::move(made);
    changed();
}

TCanvas& TBitmap::canvas() {
    if (!canvas_) {
        canvas_ = std::make_unique<TCanvas>(*this);
    }
    return *canvas_;
}

void TBitmap::changed() const {
    if (onChange) {
        onChange();
    }
}

}  // namespace quillbeck
