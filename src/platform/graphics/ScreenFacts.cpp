/*
 * Answers each screen fact from a process-wide override first and falls back to a constant last;
 * depth and pixels per inch try an installed reading function in between. A scoped object saves
 * the overrides and writes them back when it ends, so overlapping scopes must end in reverse order
 * of their making.
 */
#include "platform/graphics/ScreenFacts.h"

namespace quillbeck::platform {

namespace {
struct Overrides {
    std::optional<Size> iconSize;
    std::optional<int> colorDepth;
    std::optional<int> pixelsPerInch;
};

Overrides& overrides() {
    static Overrides values;
    return values;
}

ScreenReadings& readings() {
    static ScreenReadings source;
    return source;
}
}  // namespace

void readScreenFactsFrom(ScreenReadings source) {
    readings() = source;
}

Size systemIconSize() {
    return overrides().iconSize.value_or(kStandardIconSize);
}

int screenColorDepth() {
    if (overrides().colorDepth) {
        return *overrides().colorDepth;
    }
    // Each pointer is tested on its own, so a source may supply just one reading.
    return readings().colorDepth != nullptr ? readings().colorDepth() : kDepthWithoutScreen;
}

int screenPixelsPerInch() {
    if (overrides().pixelsPerInch) {
        return *overrides().pixelsPerInch;
    }
    return readings().pixelsPerInch != nullptr ? readings().pixelsPerInch() : kPixelsPerInchWithoutScreen;
}

ScopedScreenFacts::ScopedScreenFacts(std::optional<Size> iconSize, std::optional<int> colorDepth,
                                     std::optional<int> pixelsPerInch)
    : previousIconSize_(overrides().iconSize),
      previousColorDepth_(overrides().colorDepth),
      previousPixelsPerInch_(overrides().pixelsPerInch) {
    // An empty argument keeps the outer scope's override: with depth 8 set outside, an inner scope
    // giving only an icon size still reports 8.
    if (iconSize) {
        overrides().iconSize = iconSize;
    }
    if (colorDepth) {
        overrides().colorDepth = colorDepth;
    }
    if (pixelsPerInch) {
        overrides().pixelsPerInch = pixelsPerInch;
    }
}

ScopedScreenFacts::~ScopedScreenFacts() {
    // An empty saved value removes the override again.
    overrides() = {previousIconSize_, previousColorDepth_, previousPixelsPerInch_};
}

}  // namespace quillbeck::platform
