/*
 * Writes icons as 16-colour icon files and checks the result byte by byte, then once more through
 * Qt's own reader. The layout behind the offsets is a 6-byte header, a 16-byte entry, a 40-byte
 * bitmap header and a 64-byte colour table, so pixels start at 126 and the mask follows them.
 * Icons are assembled from a colour bitmap and a separate mask, and the tests alter either one
 * before writing.
 */
#include "icons/IconFileWriter.h"
#include "platform/system/Exceptions.h"
#include "support/Raises.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <array>
#include <gtest/gtest.h>

namespace quillbeck {
namespace {

using platform::Bgra;
using platform::Bitmap;
using platform::IconInfo;
using platform::Mask;
using testing::Raises;

// The mask starts out opaque throughout; tests that need transparency set it afterwards.
IconInfo iconOf(int width, int height, Bgra color = platform::kWhite) {
    return IconInfo{Bitmap::create(width, height, color), *Mask::create(width, height)};
}

// Checked access: a file that is too short throws and fails the test instead of reading past its
// end.
std::uint8_t byteAt(const std::vector<std::byte>& bytes, std::size_t index) {
    return std::to_integer<std::uint8_t>(bytes.at(index));
}

TEST(IconFileWriterTest, ThirtyTwoSquareStartsWithTheKnownHeader) {
    // Little-endian fields: 0x02E8 is the 744 bytes of the image, 0x16 its offset of 22, and the
    // height 0x40 is 64 because it counts colour and mask rows together.
    const std::array<std::uint8_t, 62> expected{
        0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x20, 0x20, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE8, 0x02,
        0x00, 0x00, 0x16, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x40, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const auto bytes = sixteenColorIconFile(iconOf(32, 32));
    ASSERT_EQ(bytes.size(), 766u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(byteAt(bytes, i), expected.at(i)) << "offset " << i;
    }
    // The colour table follows: index 15 is white, written blue, green, red, 0.
    EXPECT_EQ(byteAt(bytes, 62 + 15 * 4), 0xFF);
    EXPECT_EQ(byteAt(bytes, 62 + 15 * 4 + 3), 0x00);
}

TEST(IconFileWriterTest, LengthsFollowTheRowPadding) {
    struct Case {
        int size;
        std::size_t fileLength;
        std::uint32_t bytesInResource;
    };
    // Rows are padded to 4 bytes. At size 3 a colour row needs 2 bytes and a mask row 1, both
    // stored as 4, so three rows of each add 24 to 126 and give 150. The resource length is the
    // file length less the 22 bytes before the image.
    const Case cases[] = {
        {16, 318, 296}, {32, 766, 744}, {48, 126 + 24 * 48 + 8 * 48, 104 + 24 * 48 + 8 * 48}, {3, 150, 128}};
    for (const auto& c : cases) {
        const auto bytes = sixteenColorIconFile(iconOf(c.size, c.size));
        EXPECT_EQ(bytes.size(), c.fileLength) << c.size;
        // The three low bytes of the four-byte length are enough here, as the largest case is
        // 1640.
        const std::uint32_t inResource =
            byteAt(bytes, 14) | (byteAt(bytes, 15) << 8) | (byteAt(bytes, 16) << 16);
        EXPECT_EQ(inResource, c.bytesInResource) << c.size;
        EXPECT_EQ(byteAt(bytes, 6), c.size);
    }
}

TEST(IconFileWriterTest, PixelsAreBottomRowFirstWithTheLeftPixelInTheHighNibble) {
    // Alpha is 0 in each pixel, so it cannot decide transparency; the mask does, and the other
    // pixels still get their colours.
    IconInfo icon = iconOf(2, 2, Bgra{0, 0, 0, 0});
    icon.color->setPixel(0, 1, Bgra{0, 0, 250, 0});      // bottom-left: near red (9)
    icon.color->setPixel(1, 1, Bgra{190, 190, 190, 0});  // bottom-right: silver (8)
    icon.color->setPixel(1, 0, Bgra{120, 130, 125, 0});  // top-right: grey (7)
    icon.mask.setTransparent(0, 0, true);
    const auto bytes = sixteenColorIconFile(icon);
    ASSERT_EQ(bytes.size(), 126u + 8 + 8);
    EXPECT_EQ(byteAt(bytes, 126), 0x98);  // bottom row first
    EXPECT_EQ(byteAt(bytes, 130), 0x07);  // top row; its left pixel is transparent
    EXPECT_EQ(byteAt(bytes, 134), 0x00);  // mask, bottom row: opaque
    EXPECT_EQ(byteAt(bytes, 138), 0x80);  // mask, top row: leftmost bit set
}

TEST(IconFileWriterTest, NearestColorPrefersTheLowerIndexOnATie) {
    struct Case {
        Bgra color;
        std::uint8_t index;
    };
    // A value of 160 is equally far from grey, 7, and silver, 8, and must take 7.
    const Case cases[] = {
        {{0, 0, 0, 0}, 0},       {{255, 255, 255, 0}, 15}, {{64, 64, 64, 0}, 0},  // 64: tie of 0 and 7
        {{160, 160, 160, 0}, 7}, {{0, 0, 192, 0}, 9},      {{200, 10, 10, 0}, 12},
    };
    for (const auto& c : cases) {
        IconInfo icon = iconOf(1, 1, c.color);
        // The single pixel sits in the high nibble, hence the shift.
        EXPECT_EQ(byteAt(sixteenColorIconFile(icon), 126) >> 4, c.index)
            << int(c.color.r) << "," << int(c.color.g) << "," << int(c.color.b);
    }
}

TEST(IconFileWriterTest, TransparentPixelsOfAnAlphaIconGetColourZero) {
    IconInfo icon = iconOf(2, 1, Bgra{255, 255, 255, 255});
    // White like its neighbour but with alpha 0, so it is written as 0 rather than 15, although
    // the mask was not touched.
    icon.color->setPixel(1, 0, Bgra{255, 255, 255, 0});
    EXPECT_EQ(byteAt(sixteenColorIconFile(icon), 126), 0xF0);
}

TEST(IconFileWriterTest, MonochromeIconHasNoColourBitmapToSave) {
    const IconInfo icon{std::nullopt, *Mask::create(32, 32)};
    EXPECT_THAT([&] { sixteenColorIconFile(icon); },
                Raises<EInvalidGraphic>("ビットマップイメージが不正です"));
}

TEST(IconFileWriterTest, QtReadsTheFileBackAsOneImageWithItsColours) {
    IconInfo icon = iconOf(32, 32, Bgra{0, 0, 255, 0});
    icon.mask.setTransparent(0, 0, true);
    const auto bytes = sixteenColorIconFile(icon);
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // The buffer refers to the byte array without copying it, so the array has to outlive it.
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "ico");
    ASSERT_EQ(reader.imageCount(), 1);
    const QImage image = reader.read();
    ASSERT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

}  // namespace
}  // namespace quillbeck
