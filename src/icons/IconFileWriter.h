#pragma once

#include "platform/graphics/IconHandles.h"

#include <cstddef>
#include <vector>

namespace quillbeck {

// The bytes of an icon file holding one image of the icon: the colour image reduced to the
// 16-colour table at 4 bits per pixel, then the 1-bit mask. Raises EInvalidGraphic with the
// bitmap message when the icon has no colour bitmap (a monochrome icon).
std::vector<std::byte> sixteenColorIconFile(const platform::IconInfo& icon);

}  // namespace quillbeck
