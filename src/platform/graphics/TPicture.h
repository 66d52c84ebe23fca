#pragma once

#include "platform/graphics/TBitmap.h"

#include <functional>
#include <memory>

namespace quillbeck {

// The picture an image control holds: no graphic, or a bitmap of its own.
class TPicture {
public:
    bool empty() const { return !bitmap_; }
    TBitmap* bitmap() { return bitmap_.get(); }
    const TBitmap* bitmap() const { return bitmap_.get(); }

    // Takes a bitmap of its own with the same pixels as `source`, and reports the change.
    void assign(const TBitmap& source);

    // Called whenever the picture or its pixels change.
    std::function<void()> onChange;

private:
    std::unique_ptr<TBitmap> bitmap_;
};

}  // namespace quillbeck
