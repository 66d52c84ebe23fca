/*
 * Fills the caller's large-icon array with consecutive icons of a file and counts those made,
 * while small-icon slots are only cleared.
 */
#include "icons/ExtractIconEx.h"

#include "icons/ProgramIconExtractor.h"

#include <algorithm>
#include <span>

namespace quillbeck {

unsigned ExtractIconExA(const std::string& path, int iconIndex, platform::IconHandle* largeIcons,
                        platform::IconHandle* smallIcons, unsigned icons) {
    // The caller's arrays, each `icons` long where given.
    const std::span<platform::IconHandle> small(smallIcons, smallIcons != nullptr ? icons : 0);
    const std::span<platform::IconHandle> large(largeIcons, largeIcons != nullptr ? icons : 0);
    std::fill(small.begin(), small.end(), platform::kNoIcon);
    unsigned made = 0;
    for (std::size_t i = 0; i < large.size(); ++i) {
        // The sign is tested before the cast, which would turn -1 into a huge index. A slot that
        // fails gets kNoIcon and the loop goes on.
        large[i] = iconIndex < 0 ? platform::kNoIcon
                                 : extractProgramIcon(path, static_cast<std::size_t>(iconIndex) + i);
        if (large[i] != platform::kNoIcon) {
            ++made;
        }
    }
    return made;
}

}  // namespace quillbeck
