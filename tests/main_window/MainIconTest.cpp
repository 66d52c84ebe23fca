/*
 * Checks the program's icon along three paths that must agree: the bytes in the resources, the
 * image the program's own icon loader makes of them, and the icon the window carries. Qt's ICO
 * reader supplies the expected pixels, and mainIconBytes() supplies the same bytes to each test.
 */
#include "Form1Fixture.h"
#include "icons/TIcon.h"
#include "platform/graphics/IconHandles.h"
#include "platform/graphics/ScreenFacts.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>
#include <span>
#include <vector>

namespace quillbeck::testing {
namespace {

constexpr int kIconSize = 48;
// A mask row is 48 bits, or 6 bytes, padded to a multiple of four: 8. Together 62 + 9216 + 384 =
// 9662.
constexpr std::size_t kIconFileSize = 9662;  // 6 + 16 + 40 + 48*48*4 + 48 rows of 8 mask bytes

QByteArray mainIconBytes() {
    readForm1();  // the window's resources are compiled in with it
    QFile file(":/MAINICON.ico");
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value; a failed
    // opening shows up again as empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Loaded as the program loads an icon file, the icon is one 48 x 48 image whose colours and
// alpha are those Qt's own ICO reader finds in the same bytes.
TEST(MainIconTest, LoadsAsOne48By48ImageWithThePixelsQtReads) {
    const QByteArray bytes = mainIconBytes();
    EXPECT_EQ(static_cast<std::size_t>(bytes.size()), kIconFileSize);
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "ICO");
    EXPECT_EQ(reader.imageCount(), 1);
    const QImage expected = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(expected.size(), QSize(kIconSize, kIconSize));

    // The system icon size is set to 32 x 32, yet 48 x 48 is expected below: the image keeps the
    // size it has in the file.
    const platform::ScopedScreenFacts screen(platform::Size{32, 32}, 32);
    TIcon icon;
    const auto view = std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    icon.loadFromBytes(std::vector<std::byte>(view.begin(), view.end()));
    const platform::IconImage* image = platform::iconImage(icon.handle());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(icon.width(), kIconSize);
    EXPECT_EQ(icon.height(), kIconSize);
    ASSERT_EQ(image->color.width(), kIconSize);
    ASSERT_EQ(image->color.height(), kIconSize);
    // Compared as Qt holds such an image, premultiplied by alpha, so that neither side is
    // rounded twice.
    QImage ours(kIconSize, kIconSize, QImage::Format_ARGB32);
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            const platform::Bgra pixel = image->color.pixel(x, y);
            ours.setPixel(x, y, qRgba(pixel.r, pixel.g, pixel.b, pixel.a));
        }
    }
    // Both sides need the same format to compare equal. Premultiplying also turns each fully
    // transparent pixel into 0, whatever colour its bytes hold.
    EXPECT_EQ(ours.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
}

TEST(MainIconTest, ShowsBluePiecesBelowOnATransparentBackground) {
    const QByteArray bytes = mainIconBytes();
    const QImage image = QImage::fromData(bytes, "ICO").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(kIconSize, kIconSize));
    EXPECT_TRUE(image.hasAlphaChannel());
    for (const QPoint corner : {QPoint(0, 0), QPoint(47, 0), QPoint(0, 47), QPoint(47, 47)}) {
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
    int bluePixelsBelow = 0;
    int opaqueAbove = 0;
    // Rows 32 to 47 count as below and rows 0 to 29 as above; 30 and 31 belong to neither.
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            const QRgb pixel = image.pixel(x, y);
            const bool opaque = qAlpha(pixel) == 255;
            // Blue must exceed red by more than 60: with blue 200, a red of 139 counts and 140
            // does not.
            if (y >= 32 && opaque && qBlue(pixel) > qRed(pixel) + 60) {
                ++bluePixelsBelow;
            }
            if (y < 30 && opaque) {
                ++opaqueAbove;
            }
        }
    }
    // Loose lower limits, out of 16 * 48 = 768 pixels below and 30 * 48 = 1440 above.
    EXPECT_GT(bluePixelsBelow, 200);
    EXPECT_GT(opaqueAbove, 500);
}

TEST(MainIconTest, TheWindowShowsTheSameImage) {
    const auto form = readForm1();
    const QImage fromResource =
        QImage::fromData(mainIconBytes(), "ICO").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage onWindow = form->windowIcon()
                                .pixmap(kIconSize, kIconSize)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(onWindow, fromResource);
}

}  // namespace
}  // namespace quillbeck::testing
