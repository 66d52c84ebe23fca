#pragma once

#include "platform/graphics/IconHandles.h"

#include <string>

namespace quillbeck {

// The shell's call: fills `largeIcons` with up to `icons` large icons from the `iconIndex`-th
// group on, and gives how many it made. Small icons are not made; their places, if given, get
// none. A negative index (a resource id) finds nothing.
unsigned ExtractIconExA(const std::string& path, int iconIndex, platform::IconHandle* largeIcons,
                        platform::IconHandle* smallIcons, unsigned icons);

}  // namespace quillbeck
