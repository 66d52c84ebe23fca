/*
 * Hands the screen facts two functions that read Qt's primary screen, with constants to fall back
 * on.
 */
#include "platform/forms/ScreenReadings.h"

#include "platform/graphics/ScreenFacts.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace quillbeck::platform {

namespace {
QScreen* primaryScreen() {
    // Null without an application object or a screen; both readings test for it.
    return QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr;
}

int qtColorDepth() {
    QScreen* screen = primaryScreen();
    return screen != nullptr ? screen->depth() : kDepthWithoutScreen;
}

int qtPixelsPerInch() {
    QScreen* screen = primaryScreen();
    // Qt's resolution can be fractional: 95.8 rounds to 96, where the cast alone gives 95.
    return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInchY()))
                             : kPixelsPerInchWithoutScreen;
}
}  // namespace

void readScreenFactsFromQt() {
    readScreenFactsFrom(ScreenReadings{qtColorDepth, qtPixelsPerInch});
}

}  // namespace quillbeck::platform
