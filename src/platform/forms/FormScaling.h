#pragma once

#include <QFont>
#include <QRect>
#include <optional>

// Adapting a window definition made at one screen resolution to the screen in use. Every
// value goes through MulDiv, so the results are the integers the original platform gave.
namespace quillbeck::platform {

// The window font's height at `pixelsPerInch` for a font designed at `designedPixelsPerInch`.
int windowFontHeightAt(int designedHeight, int pixelsPerInch, int designedPixelsPerInch);

// A control's bounds scaled by measured/designed: left and top scaled, and the right and
// bottom edges scaled rather than the sizes, so that neighbours stay flush. With
// `keepHeight` the height stays as it is (for heightForFont to decide).
QRect scaledBounds(const QRect& bounds, int measured, int designed, bool keepHeight);

// The height of a control whose font decides it (a combo box): the room around its text stays
// as designed and the text takes the height its font now measures.
int heightForFont(int height, int textHeightBefore, int textHeightAfter);

// The height of a control's own font scaled by measured/designed, by way of its size in
// points as the original platform did, with its rounding at each step.
int scaledFontHeight(int height, int measured, int designed, int pixelsPerInch);

// The measured text height of a font: the height of a line of text in it.
int measuredTextHeight(const QFont& font);

// Makes measuredTextHeight answer `height` while it lives; for tests that check the designed
// layout with the height the designed font measures.
class ScopedMeasuredTextHeight {
public:
    explicit ScopedMeasuredTextHeight(int height);
    ~ScopedMeasuredTextHeight();
    ScopedMeasuredTextHeight(const ScopedMeasuredTextHeight&) = delete;
    ScopedMeasuredTextHeight& operator=(const ScopedMeasuredTextHeight&) = delete;

private:
    std::optional<int> previous_;
};

}  // namespace quillbeck::platform
