#pragma once

#include "icons/TIcon.h"
#include "platform/graphics/IconHandles.h"
#include "platform/graphics/ScreenFacts.h"
#include "platform/system/Exceptions.h"

#include <cstddef>
#include <utility>

namespace quillbeck::fuzzing {

// Loads an icon object with `load` and asks for its icon and size, at the usual icon size on a
// true-colour screen and at 48 x 48 on an 8-bit one. The program's own exceptions are expected;
// an icon left behind is a finding.
template <typename Load>
void loadAndAskForTheIcon(const Load& load) {
    for (const auto& [iconSize, depth] :
         {std::pair{platform::Size{32, 32}, 32}, std::pair{platform::Size{48, 48}, 8}}) {
        const platform::ScopedScreenFacts screen(iconSize, depth);
        const std::size_t iconsBefore = platform::liveIconCount();
        {
            TIcon icon;
            try {
                load(icon);
                icon.handle();
                (void)icon.width();
                (void)icon.height();
            } catch (const Exception&) {
            }
        }
        if (platform::liveIconCount() != iconsBefore) {
            __builtin_trap();  // the icon object left an icon behind
        }
    }
}

}  // namespace quillbeck::fuzzing
