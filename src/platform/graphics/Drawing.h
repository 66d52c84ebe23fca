#pragma once

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/IconHandles.h"
#include "platform/graphics/Stretch.h"

namespace quillbeck::platform {

// Draws an icon with its top-left corner at (x, y), always at the system icon size: its image
// is enlarged or reduced to that size first. An icon with alpha is blended over what lies
// underneath; any other goes through its mask (AND), then its colour (XOR), so a masked pixel
// with colour bits shows them inverted. None draws nothing. Pixels outside `target` are clipped.
void drawIcon(Bitmap& target, int x, int y, IconHandle icon);

}  // namespace quillbeck::platform
