#pragma once

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/IconHandles.h"

namespace quillbeck::platform {

// A rectangle with exclusive right and bottom edges.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// Draws an icon with its top-left corner at (x, y), always at the system icon size: its image
// is enlarged or reduced to that size first. An icon with alpha is blended over what lies
// underneath; any other goes through its mask (AND), then its colour (XOR), so a masked pixel
// with colour bits shows them inverted. None draws nothing. Pixels outside `target` are clipped.
void drawIcon(Bitmap& target, int x, int y, IconHandle icon);

// Copies `source` area into `destination` area, scaled nearest-neighbour (whole columns and
// rows repeated or dropped, nothing blended), as a plain source copy. Clipped to the target.
void stretchCopy(Bitmap& destination, Rect destinationArea, const Bitmap& source, Rect sourceArea);

}  // namespace quillbeck::platform
