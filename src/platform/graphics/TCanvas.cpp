/*
 * Draws into the pixels of the owning bitmap and reports each finished drawing through its
 * changed(). Both drawing methods first call requireHandle(), which throws before a pixel is
 * touched. The handle is just a flag in each canvas, while the count of failures to inject is
 * shared by the whole process.
 */
#include "platform/graphics/TCanvas.h"

#include "platform/graphics/TBitmap.h"
#include "platform/system/Exceptions.h"
#include "platform/text/Messages.h"

namespace quillbeck {

namespace {
int& canvasFailuresToInject() {
    static int count = 0;
    return count;
}
}  // namespace

void TCanvas::requireHandle() {
    if (hasHandle_) {
        return;
    }
    // A failed attempt uses up one injected failure and leaves hasHandle_ false, so the next
    // drawing tries again.
    if (canvasFailuresToInject() > 0) {
        --canvasFailuresToInject();
        throw EInvalidOperation(messages::localText(messages::kCannotDrawOnCanvas));
    }
    hasHandle_ = true;
}

void TCanvas::drawIcon(int x, int y, platform::IconHandle icon) {
    requireHandle();
    if (platform::Bitmap* target = owner_.pixels()) {
        platform::drawIcon(*target, x, y, icon);
        owner_.changed();
    }
}

void TCanvas::stretchDraw(platform::Rect area, const TBitmap& source) {
    requireHandle();
    platform::Bitmap* target = owner_.pixels();
    const platform::Bitmap* from = source.pixels();
    if (target == nullptr || from == nullptr) {
        return;
    }
    platform::stretchCopy(*target, area, *from, {0, 0, from->width(), from->height()});
    owner_.changed();
}

ScopedCanvasFailure::ScopedCanvasFailure(int count) {
    canvasFailuresToInject() = count;
}

ScopedCanvasFailure::~ScopedCanvasFailure() {
    canvasFailuresToInject() = 0;
}

}  // namespace quillbeck
