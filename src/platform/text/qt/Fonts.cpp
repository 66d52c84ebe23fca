/*
 * Maps a designed font family to an installed one and translates between Qt font sizes and signed
 * heights, in which a negative number is a character height.
 */
#include "platform/text/qt/Fonts.h"

#include "platform/text/MulDiv.h"

#include <QString>
#include <cstdlib>

namespace quillbeck::platform {

namespace {
constexpr int kPointsPerInch = 72;

struct Substitute {
    const char* designedFamily;
    const char* installedFamily;
};
constexpr Substitute kSubstitutes[] = {
    {"ＭＳ Ｐゴシック", "Ume P Gothic"},
};
}  // namespace

void installFontSubstitutes() {
    // The initialiser of a local static runs once, even when threads arrive together, so repeated
    // calls register nothing twice.
    static const bool installed = [] {
        for (const Substitute& substitute : kSubstitutes) {
            QFont::insertSubstitution(QString::fromUtf8(substitute.designedFamily),
                                      QString::fromUtf8(substitute.installedFamily));
        }
        return true;
    }();
    (void)installed;
}

int fontHeight(const QFont& font, int pixelsPerInch) {
    if (font.pixelSize() > 0) {
        return -font.pixelSize();
    }
    // Qt reports a pixel size of -1 for a font sized in points, so the height comes from the
    // resolution: 9 points at 96 pixels per inch give -12.
    return -MulDiv(font.pointSize(), pixelsPerInch, kPointsPerInch);
}

void setFontHeight(QFont& font, int height) {
    // 0 asks for the font's default size, which it already has.
    if (height != 0) {
        font.setPixelSize(std::abs(height));
    }
}

}  // namespace quillbeck::platform
