#pragma once

#include "platform/graphics/Drawing.h"
#include "platform/graphics/IconHandles.h"

namespace quillbeck {

class TBitmap;

// The drawing surface of a bitmap. Its device context is made on first use; when it cannot
// be made, drawing raises EInvalidOperation and nothing is drawn.
class TCanvas {
public:
    explicit TCanvas(TBitmap& owner) : owner_(owner) {}

    // DrawIcon at (x, y), at the system icon size.
    void drawIcon(int x, int y, platform::IconHandle icon);
    // StretchDraw of the whole of `source` into `area` with the copy mode SRCCOPY: a plain
    // nearest-neighbour copy (both sides are screen bitmaps, so colour-on-colour stretching).
    void stretchDraw(platform::Rect area, const TBitmap& source);

private:
    void requireHandle();

    TBitmap& owner_;
    bool hasHandle_ = false;
};

// A control that shows a picture and hands out its drawing surface, making the picture on first
// use; what draws into a control's picture needs to know no more of the control.
class CanvasOwner {
public:
    virtual TCanvas& canvas() = 0;

protected:
    CanvasOwner() = default;
    ~CanvasOwner() = default;
    CanvasOwner(const CanvasOwner&) = default;
    CanvasOwner& operator=(const CanvasOwner&) = default;
};

// Makes the next `count` device contexts fail while it lives; for tests.
class ScopedCanvasFailure {
public:
    explicit ScopedCanvasFailure(int count = 1);
    ~ScopedCanvasFailure();
    ScopedCanvasFailure(const ScopedCanvasFailure&) = delete;
    ScopedCanvasFailure& operator=(const ScopedCanvasFailure&) = delete;
};

}  // namespace quillbeck
