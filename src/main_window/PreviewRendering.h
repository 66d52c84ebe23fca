#pragma once

#include "platform/graphics/Drawing.h"
#include "platform/graphics/IconHandles.h"
#include "platform/graphics/TBitmap.h"
#include "platform/graphics/TCanvas.h"

namespace quillbeck {

// The preview picture's width and height.
inline constexpr int kPreviewSize = 70;
// Where the enlarged icon goes in the preview picture; column 0 and row 0 stay white.
inline constexpr platform::Rect kPreviewTarget{1, 1, kPreviewSize, kPreviewSize};

// Draws the icon at (0, 0) onto the work bitmap, then stretches the whole work bitmap,
// nearest-neighbour, into the preview picture's target rectangle.
void drawIntoPreview(TBitmap& workBitmap, platform::IconHandle icon, CanvasOwner& preview);

}  // namespace quillbeck
