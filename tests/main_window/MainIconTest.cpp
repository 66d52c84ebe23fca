#include "Form1Fixture.h"
#include "platform/files/ByteReader.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace quillbeck::testing {
namespace {

constexpr int kIconSize = 48;
constexpr std::size_t kIconFileSize = 9662;  // 6 + 16 + 40 + 48*48*4 + 48 rows of 8 mask bytes

QByteArray mainIconBytes() {
    readForm1();  // the window's resources are compiled in with it
    QFile file(":/MAINICON.ico");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

TEST(MainIconTest, IsOne48By48ImageAt32BitsStoredIn9662Bytes) {
    const QByteArray bytes = mainIconBytes();
    ASSERT_EQ(static_cast<std::size_t>(bytes.size()), kIconFileSize);
    platform::ByteReader reader(
        std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    EXPECT_EQ(reader.u16(), 0);  // reserved
    EXPECT_EQ(reader.u16(), 1);  // icon
    EXPECT_EQ(reader.u16(), 1);  // one image
    EXPECT_EQ(reader.u8(), kIconSize);
    EXPECT_EQ(reader.u8(), kIconSize);
    EXPECT_EQ(reader.u8(), 0);  // no colour table
    EXPECT_EQ(reader.u8(), 0);
    EXPECT_EQ(reader.u16(), 1);   // planes
    EXPECT_EQ(reader.u16(), 32);  // bits per pixel
    EXPECT_EQ(reader.u32(), kIconFileSize - 22);
    EXPECT_EQ(reader.u32(), 22u);
    EXPECT_EQ(reader.u32(), 40u);  // bitmap header
    EXPECT_EQ(reader.i32(), kIconSize);
    EXPECT_EQ(reader.i32(), 2 * kIconSize);  // colour and mask
    EXPECT_EQ(reader.u16(), 1);
    EXPECT_EQ(reader.u16(), 32);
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
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            const QRgb pixel = image.pixel(x, y);
            const bool opaque = qAlpha(pixel) == 255;
            if (y >= 32 && opaque && qBlue(pixel) > qRed(pixel) + 60) {
                ++bluePixelsBelow;
            }
            if (y < 30 && opaque) {
                ++opaqueAbove;
            }
        }
    }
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
