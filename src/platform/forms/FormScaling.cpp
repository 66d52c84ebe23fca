/*
 * Integer arithmetic that fits a designed window's fonts and control bounds to the current screen,
 * and a text measurement that a scoped override can replace.
 */
#include "platform/forms/FormScaling.h"

#include "platform/text/MulDiv.h"

#include <QFontMetrics>

namespace quillbeck::platform {

namespace {
constexpr int kPointsPerInch = 72;

std::optional<int>& measuredOverride() {
    static std::optional<int> height;
    return height;
}
}  // namespace

int windowFontHeightAt(int designedHeight, int pixelsPerInch, int designedPixelsPerInch) {
    return MulDiv(designedHeight, pixelsPerInch, designedPixelsPerInch);
}

QRect scaledBounds(const QRect& bounds, int measured, int designed, bool keepHeight) {
    const int left = MulDiv(bounds.x(), measured, designed);
    const int top = MulDiv(bounds.y(), measured, designed);
    // Right edge minus left, both scaled: at 16/13, x 10 and width 75 give 105 - 12 = 93; scaling
    // the width alone gives 92, a pixel short of a neighbour at 85.
    const int width = MulDiv(bounds.x() + bounds.width(), measured, designed) - left;
    const int height =
        keepHeight ? bounds.height() : MulDiv(bounds.y() + bounds.height(), measured, designed) - top;
    return QRect(left, top, width, height);
}

int heightForFont(int height, int textHeightBefore, int textHeightAfter) {
    return height - textHeightBefore + textHeightAfter;
}

int scaledFontHeight(int height, int measured, int designed, int pixelsPerInch) {
    // At 96 pixels per inch and 16/13, height -11 becomes 8 points, then 10, then -13; scaling it
    // directly would give -14.
    const int points = -MulDiv(height, kPointsPerInch, pixelsPerInch);
    const int scaledPoints = MulDiv(points, measured, designed);
    return -MulDiv(scaledPoints, pixelsPerInch, kPointsPerInch);
}

int measuredTextHeight(const QFont& font) {
    if (measuredOverride()) {
        return *measuredOverride();
    }
    return QFontMetrics(font).height();
}

ScopedMeasuredTextHeight::ScopedMeasuredTextHeight(int height) : previous_(measuredOverride()) {
    measuredOverride() = height;
}

ScopedMeasuredTextHeight::~ScopedMeasuredTextHeight() {
    // Restores the override found at construction, so nested scopes must end in reverse order.
    measuredOverride() = previous_;
}

}  // namespace quillbeck::platform
