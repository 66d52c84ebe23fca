#include "platform/graphics/ScreenFacts.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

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

QScreen* primaryScreen() {
    return QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr;
}
}  // namespace

Size systemIconSize() {
    return overrides().iconSize.value_or(kStandardIconSize);
}

int screenColorDepth() {
    if (overrides().colorDepth) {
        return *overrides().colorDepth;
    }
    QScreen* screen = primaryScreen();
    return screen != nullptr ? screen->depth() : 32;
}

int screenPixelsPerInch() {
    if (overrides().pixelsPerInch) {
        return *overrides().pixelsPerInch;
    }
    QScreen* screen = primaryScreen();
    return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

ScopedScreenFacts::ScopedScreenFacts(std::optional<Size> iconSize, std::optional<int> colorDepth,
                                     std::optional<int> pixelsPerInch)
    : previousIconSize_(overrides().iconSize),
      previousColorDepth_(overrides().colorDepth),
      previousPixelsPerInch_(overrides().pixelsPerInch) {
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
    overrides() = {previousIconSize_, previousColorDepth_, previousPixelsPerInch_};
}

}  // namespace quillbeck::platform
