#pragma once

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/TCanvas.h"

#include <functional>
#include <memory>
#include <optional>

namespace quillbeck {

// A screen-compatible bitmap object. Setting a size while the other is still 0 only records
// it; once both are set, the bitmap is made, all white. Failing to make it raises
// EOutOfResources and leaves the object as it was.
class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    void setWidth(int width);
    void setHeight(int height);

    TCanvas& canvas();
    // The pixels; nullptr while the bitmap has not been made.
    const platform::Bitmap* pixels() const { return pixels_ ? &*pixels_ : nullptr; }
    platform::Bitmap* pixels() { return pixels_ ? &*pixels_ : nullptr; }

    // Called after the pixels change, so that whoever shows them can repaint.
    std::function<void()> onChange;
    void changed() const;

private:
    void resize(int width, int height);

    int width_ = 0;
    int height_ = 0;
    std::optional<platform::Bitmap> pixels_;
    std::unique_ptr<TCanvas> canvas_;
};

}  // namespace quillbeck
