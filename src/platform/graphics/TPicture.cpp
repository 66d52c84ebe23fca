/*
 * Gives the picture its own copy of a bitmap and forwards that copy's change notices to the
 * picture's onChange.
 */
#include "platform/graphics/TPicture.h"

namespace quillbeck {

void TPicture::assign(const TBitmap& source) {
    // The copy is complete before the old bitmap is released, so `source` may be this picture's
    // own bitmap.
    bitmap_ = std::make_unique<TBitmap>(source);
    bitmap_->onChange = [this] {
        if (onChange) {
            onChange();
        }
    };
    if (onChange) {
        onChange();
    }
}

}  // namespace quillbeck
