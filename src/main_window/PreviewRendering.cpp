/*
 * Draws the icon in two steps; the stretch needs the bitmap already drawn.
 */
#include "main_window/PreviewRendering.h"

namespace quillbeck {

void drawIntoPreview(TBitmap& workBitmap, platform::IconHandle icon, CanvasOwner& preview) {
    workBitmap.canvas().drawIcon(0, 0, icon);
    preview.canvas().stretchDraw(kPreviewTarget, workBitmap);
}

}  // namespace quillbeck
