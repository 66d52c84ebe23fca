#pragma once

#include "platform/graphics/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillbeck::platform {

// A system icon handle: an entry in the handle table, or none.
using IconHandle = std::uint32_t;
inline constexpr IconHandle kNoIcon = 0;

// What an icon is made of. `color` is w x h; `mask` has the same size. A monochrome icon
// (made from a 1-bit image) is drawn like any other but has no colour bitmap to give out.
struct IconImage {
    Bitmap color;
    Mask mask;
    bool monochrome = false;
};

// Copies of an icon's bitmaps, as GetIconInfo gives them: no colour bitmap for a monochrome icon.
struct IconInfo {
    std::optional<Bitmap> color;
    Mask mask;
};

// Makes an icon from its colour image and mask; none when the table refuses it (sizes differ).
IconHandle createIcon(IconImage image);
// Destroys an icon; false for none or a handle that is not alive. Destroying the standard
// application icon succeeds and has no effect: it is shared and lives as long as the program.
bool destroyIcon(IconHandle handle);
// The icon's pixels, for drawing; nullptr for none or a dead handle. Valid until the handle dies.
const IconImage* iconImage(IconHandle handle);
// Copies of the icon's bitmaps; nothing for none or a dead handle.
std::optional<IconInfo> getIconInfo(IconHandle handle);
// The shared standard application icon (our own drawing, made on first use).
IconHandle standardApplicationIcon();
// How many icons are alive, the standard one excepted; tests use it to find leaks.
std::size_t liveIconCount();

}  // namespace quillbeck::platform
