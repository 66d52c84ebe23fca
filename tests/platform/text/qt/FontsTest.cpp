#include "platform/text/qt/Fonts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace quillbeck::platform {
namespace {

QFont designedFont(int pixelSize) {
    installFontSubstitutes();
    QFont font(QString::fromUtf8("ＭＳ Ｐゴシック"));
    font.setPixelSize(pixelSize);
    return font;
}

// The windows were laid out with a font whose line of text is exactly as high as its pixel
// size; the font standing in for it must measure the same, or every window is rescaled.
TEST(FontsTest, TheDesignedFontIsReplacedByOneThatMeasuresAsItDid) {
    for (const int pixelSize : {12, 15, 20, 23}) {
        const QFont font = designedFont(pixelSize);
        EXPECT_EQ(QFontInfo(font).family(), "Ume P Gothic") << pixelSize;
        EXPECT_EQ(QFontMetrics(font).height(), pixelSize) << pixelSize;
    }
}

TEST(FontsTest, HeightsAreCharacterHeightsInPixels) {
    QFont font = designedFont(15);
    setFontHeight(font, -20);
    EXPECT_EQ(font.pixelSize(), 20);
    EXPECT_EQ(fontHeight(font, 120), -20);
    setFontHeight(font, 0);
    EXPECT_EQ(font.pixelSize(), 20) << "0 leaves the size";
    QFont inPoints;
    inPoints.setPointSize(15);
    EXPECT_EQ(fontHeight(inPoints, 96), -20);
}

}  // namespace
}  // namespace quillbeck::platform
