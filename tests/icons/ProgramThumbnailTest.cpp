/*
 * Checks the PNG thumbnail made from a program's first icon group: which image is taken for a
 * requested size, how it is scaled, what happens to transparency, and which failure is reported
 * when there is none. Each test builds a program file in memory, passes it through thumbnailOf()
 * and decodes the PNG again to compare pixels. Unlike an icon for the screen, the thumbnail goes
 * by the real size of the decoded images and never grows beyond the requested size. Images are
 * told apart by colour, and a result is checked with ok() before its pixels are read.
 */
#include "icons/ProgramThumbnail.h"
#include "support/CursorFileBuilder.h"
#include "support/NeFileBuilder.h"
#include "support/ThumbnailTestSupport.h"

#include <gtest/gtest.h>
#include <span>

namespace quillbeck {
namespace {

using namespace quillbeck::testing;
using platform::Bgra;

// The source is a temporary, so the thumbnail has to own its PNG bytes by the time this returns.
ProgramThumbnail thumbnailOf(const Bytes& file, int size) {
    return programThumbnail(MemoryByteSource(file), size);
}

// Each image has its own colour, so the thumbnail's colour tells which one was taken.
struct ThumbnailChoiceCase {
    const char* name;
    std::vector<GroupImage> images;
    // The side of the square that the thumbnail must fit in, not the size it will have: an
    // enlarged image may stay smaller.
    int size;
    std::uint32_t expectedColor;
    int expectedWidth;
    int expectedHeight;
};

// Colours are written as alpha, red, green, blue from the top byte down, all fully opaque, in the
// same form that argbAt gives back.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kGrey = 0xFF808080;

// The alpha byte of argb must not be 0, or the image would count as one without alpha.
GroupImage withAlpha(int side, std::uint32_t argb) {
    return solidGroupImage(side, side, argb);
}
// 32-bit image whose alpha bytes are all 0: drawn through its mask, so it has no alpha.
GroupImage withoutAlpha(int side, std::uint32_t rgb, std::uint16_t statedBits = 32) {
    // Clears the alpha byte whatever the caller passes, so the opaque colour constants can be used
    // here too. statedBits changes what the group says about the image, not its pixels.
    return solidGroupImage(side, side, rgb & 0x00FFFFFF, statedBits);
}

TEST(ProgramThumbnailTest, TakesTheImageBestForTheSize) {
    // The smallest image that reaches the size is taken, or the largest if none does. For 128,
    // only 255 and 200 are large enough, so 200 is reduced. From 16, 48 and 32 the largest is 48;
    // 128 / 48 allows a factor of 2, which gives 96. With 32 as the largest the factor is 4 and
    // fills 128. For size 1 both images are large enough, so the 2 x 2 one is taken, not the 16 x
    // 16 one. Between equal sizes, alpha decides first, then the stated bits, then the order.
    const std::vector<ThumbnailChoiceCase> cases{
        {"smallest that reaches the size, reduced",
         {withAlpha(16, kRed), withAlpha(255, kGreen), withAlpha(48, kBlue), withAlpha(200, kGrey)},
         128,
         kGrey,
         128,
         128},
        {"exactly the size, kept",
         {withAlpha(16, kRed), withAlpha(32, kGreen), withAlpha(48, kBlue)},
         32,
         kGreen,
         32,
         32},
        {"every image smaller: the largest, whole factor",
         {withAlpha(16, kRed), withAlpha(48, kBlue), withAlpha(32, kGreen)},
         128,
         kBlue,
         96,
         96},
        {"every image smaller: factor that fills the size",
         {withAlpha(16, kRed), withAlpha(32, kGreen)},
         128,
         kGreen,
         128,
         128},
        {"order does not matter",
         {withAlpha(48, kBlue), withAlpha(16, kRed), withAlpha(32, kGreen)},
         20,
         kGreen,
         20,
         20},
        {"equal size: alpha before more stated bits",
         {withoutAlpha(32, kRed, 32), withAlpha(32, kGreen), withoutAlpha(32, kBlue, 24)},
         32,
         kGreen,
         32,
         32},
        {"equal size: more stated bits first",
         {withoutAlpha(32, kRed, 8), withoutAlpha(32, kBlue, 24), withoutAlpha(32, kGrey, 4)},
         32,
         kBlue,
         32,
         32},
        {"equal size and colours: the earlier image",
         {withAlpha(32, kRed), withAlpha(32, kBlue)},
         16,
         kRed,
         16,
         16},
        {"a larger image with fewer colours still beats a smaller one",
         {withAlpha(16, kRed), withoutAlpha(64, kBlue, 4)},
         48,
         kBlue,
         48,
         48},
        {"size 1", {withAlpha(16, kRed), withAlpha(2, kBlue)}, 1, kBlue, 1, 1},
    };
    for (const ThumbnailChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramThumbnail thumbnail = thumbnailOf(programWithIcons(c.images), c.size);
        ASSERT_TRUE(thumbnail.ok());
        const QImage image = pngPixels(thumbnail.png);
        EXPECT_EQ(image.width(), c.expectedWidth);
        EXPECT_EQ(image.height(), c.expectedHeight);
        EXPECT_EQ(argbAt(image, 0, 0), c.expectedColor);
        // The far corner is checked as well, so a picture that fills only part of its area does
        // not pass. A solid colour has to come through scaling unchanged.
        EXPECT_EQ(argbAt(image, image.width() - 1, image.height() - 1), c.expectedColor);
    }
}

TEST(ProgramThumbnailTest, GoesByTheImagesRealSizeNotTheGroupsStatement) {
    GroupImage claimsSixteen = withAlpha(64, kBlue);
    // The group says 16 x 16 while the image is 64 x 64. Going by the statement, no image would
    // reach 64 and the red 48 x 48 one would win as the largest.
    claimsSixteen.width = claimsSixteen.height = 16;
    const ProgramThumbnail thumbnail =
        thumbnailOf(programWithIcons({withAlpha(48, kRed), claimsSixteen}), 64);
    ASSERT_TRUE(thumbnail.ok());
    const QImage image = pngPixels(thumbnail.png);
    EXPECT_EQ(image.size(), QSize(64, 64));
    EXPECT_EQ(argbAt(image, 10, 10), kBlue);
}

TEST(ProgramThumbnailTest, PngImageWinsOverAnEqualBitmapWithoutAlpha) {
    QImage png(32, 32, QImage::Format_ARGB32);
    png.fill(QColor::fromRgba(kGreen));
    const GroupImage pngEntry{.width = 32, .height = 32, .bitCount = 32, .image = pngImage(png)};
    // Both entries state 32 bits and have the same size, so only alpha can decide. The bitmap
    // comes first and would win if the two were taken as equal.
    const ProgramThumbnail thumbnail = thumbnailOf(programWithIcons({withoutAlpha(32, kRed), pngEntry}), 32);
    ASSERT_TRUE(thumbnail.ok());
    EXPECT_EQ(argbAt(pngPixels(thumbnail.png), 5, 5), kGreen);
}

TEST(ProgramThumbnailTest, EnlargesNearestNeighbourByAWholeFactorKeepingEveryPixelSharp) {
    // A 16 x 8 checkerboard at 40: factor 2 (3 would make 48), 32 x 16, each pixel a 2 x 2 block.
    const GroupImage checker{
        .width = 16, .height = 8, .image = bitmapImage({.width = 16, .height = 8, .pixel = [](int x, int y) {
                                                            return (x + y) % 2 == 0 ? kRed : kBlue;
                                                        }})};
    const ProgramThumbnail thumbnail = thumbnailOf(programWithIcons({checker}), 40);
    ASSERT_TRUE(thumbnail.ok());
    const QImage image = pngPixels(thumbnail.png);
    ASSERT_EQ(image.size(), QSize(32, 16));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Halving the coordinates gives the source pixel: (2, 0) and (3, 1) both come from (1,
            // 0), which is blue. Smooth scaling would blur the edges between the blocks and fail
            // here.
            ASSERT_EQ(argbAt(image, x, y), ((x / 2 + y / 2) % 2 == 0 ? kRed : kBlue)) << x << "," << y;
        }
    }
}

TEST(ProgramThumbnailTest, ReducesSmoothlyAndKeepsTheShape) {
    // Columns alternating red and blue, 64 x 32 to 32 wide: every pixel a mix of both.
    const GroupImage stripes{
        .width = 64, .height = 32, .image = bitmapImage({.width = 64, .height = 32, .pixel = [](int x, int) {
                                                             return x % 2 == 0 ? kRed : kBlue;
                                                         }})};
    const ProgramThumbnail thumbnail = thumbnailOf(programWithIcons({stripes}), 32);
    ASSERT_TRUE(thumbnail.ok());
    const QImage image = pngPixels(thumbnail.png);
    ASSERT_EQ(image.size(), QSize(32, 16));
    // Half red and half blue is 127.5 in each channel, rounded up to 0x80. Picking single source
    // pixels instead of averaging would give pure red or pure blue.
    EXPECT_EQ(argbAt(image, 7, 7), 0xFF800080u);
}

TEST(ProgramThumbnailTest, KeepsTransparencyByAlphaOrByMask) {
    // Left half transparent: by the mask in a 4-bit image, by alpha bytes in a 32-bit one (whose
    // mask says opaque everywhere and is not used), by the mask in a 32-bit one without alpha.
    const std::vector<Bgra> palette{{0, 0, 0, 0}, {0, 0, 255, 0}};
    const auto leftHalf = [](int x, int) { return x < 8; };
    const std::vector<std::pair<const char*, GroupImage>> cases{
        {"4-bit with mask",
         {.width = 16,
          .height = 16,
          .bitCount = 4,
          .image = bitmapImage({.width = 16,
                                .height = 16,
                                .bitCount = 4,
                                .palette = palette,
                                .pixel = [](int, int) { return 1u; },
                                .transparent = leftHalf})}},
        {"32-bit with alpha",
         {.width = 16,
          .height = 16,
          .bitCount = 32,
          .image = bitmapImage({.width = 16,
                                .height = 16,
                                .bitCount = 32,
                                .pixel = [](int x, int) { return x < 8 ? 0x00000000u : kRed; }})}},
        {"32-bit without alpha, with mask",
         {.width = 16,
          .height = 16,
          .bitCount = 32,
          .image = bitmapImage({.width = 16,
                                .height = 16,
                                .bitCount = 32,
                                .pixel = [](int, int) { return 0x00FF0000u; },
                                .transparent = leftHalf})}},
    };
    for (const auto& [name, image] : cases) {
        SCOPED_TRACE(name);
        const ProgramThumbnail thumbnail = thumbnailOf(programWithIcons({image}), 32);
        ASSERT_TRUE(thumbnail.ok());
        const QImage pixels = pngPixels(thumbnail.png);
        // The 16 x 16 image is doubled to 32, so column 3 comes from column 1, in the transparent
        // half, and column 28 from column 14. The second check also asks for full alpha, although
        // the pixels of the 4-bit case and of the case without alpha carry none themselves.
        EXPECT_EQ(qAlpha(argbAt(pixels, 3, 5)), 0);
        EXPECT_EQ(argbAt(pixels, 28, 5), kRed);
    }
}

TEST(ProgramThumbnailTest, KeepsPartialAlpha) {
    // The requested size equals the image's, so no scaling can alter the value. Red has to come
    // back as 0xFF: colours left multiplied by their alpha would show about 0x80.
    const ProgramThumbnail thumbnail = thumbnailOf(programWithIcons({withAlpha(16, 0x80FF0000)}), 16);
    ASSERT_TRUE(thumbnail.ok());
    EXPECT_EQ(argbAt(pngPixels(thumbnail.png), 8, 8), 0x80FF0000u);
}

TEST(ProgramThumbnailTest, ReadsSixteenBitProgramFiles) {
    const std::vector<GroupImage> images{withAlpha(16, kRed), withAlpha(32, kBlue)};
    // The numbers are the resource type and the resource's own number: type 3 is an icon image,
    // type 14 an icon group. The images are 1 and 2 because the group counts its icons from 1.
    const Bytes file =
        neProgramFile({{3, 1, images[0].image}, {3, 2, images[1].image}, {14, 1, groupIconData(images, 1)}});
    const ProgramThumbnail thumbnail = thumbnailOf(file, 32);
    ASSERT_TRUE(thumbnail.ok());
    EXPECT_EQ(argbAt(pngPixels(thumbnail.png), 0, 0), kBlue);
}

// A program's cursors are no icons: the first icon group gives the thumbnail, wherever the
// cursors lie.
TEST(ProgramThumbnailTest, TakesTheFirstIconGroupPassingOverCursors) {
    // The cursor has exactly the requested 64 x 64, so it would win over the 32 x 32 icon if
    // cursors were considered at all. It is red, which makes such a mistake visible.
    const std::vector<CursorImage> cursors{{64, 64, 1, 1, solidImage(64, 64, kRed)}};
    const GroupImage icon = withAlpha(32, kBlue);
    const Bytes pe =
        programFile({.resources = cursorGroup(numbered(1), cursors, 1) + iconGroup(numbered(2), {icon}, 5)})
            .contiguous();
    // In both files the cursors are stored before the icon group. The icon has number 5, apart
    // from the cursor's 1, so the two cannot be mixed up by number.
    const Bytes ne =
        neProgramFile(neCursorGroup(1, cursors, 1) +
                      std::vector<NeResource>{{3, 5, icon.image}, {14, 2, groupIconData({icon}, 5)}});
    for (const Bytes* file : {&pe, &ne}) {
        const ProgramThumbnail thumbnail = thumbnailOf(*file, 64);
        ASSERT_TRUE(thumbnail.ok());
        EXPECT_EQ(argbAt(pngPixels(thumbnail.png), 0, 0), kBlue);
    }
}

TEST(ProgramThumbnailTest, PassesOverImagesThatDoNotDecodeWhenOthersDo) {
    GroupImage broken = withAlpha(64, kBlue);
    // 20 bytes are less than the 40-byte bitmap header, so nothing can be decoded. The group still
    // lists the image as 64 x 64, the best fit, and the thumbnail must fall back to the 16 x 16
    // one.
    broken.image.resize(20);
    const ProgramThumbnail thumbnail = thumbnailOf(programWithIcons({broken, withAlpha(16, kRed)}), 64);
    ASSERT_TRUE(thumbnail.ok());
    EXPECT_EQ(argbAt(pngPixels(thumbnail.png), 0, 0), kRed);
}

TEST(ProgramThumbnailTest, SaysWhyAFileGivesNoThumbnail) {
    GroupImage broken = withAlpha(32, kRed);
    broken.image.resize(20);
    // Has the two letters of a DOS program but only zeros after them, so there is no newer header
    // to lead to resources. It counts as a program without icons, not as a file of another kind.
    Bytes dosOnly(128, std::byte{0});
    dosOnly[0] = std::byte{'M'};
    dosOnly[1] = std::byte{'Z'};
    // Eight bytes are too few for the 6-byte head of a group and one 14-byte entry. The group
    // itself exists, so the failure is Malformed and not NoIconGroup.
    Bytes cutGroup =
        programFile({.resources = {{kGroupIconType, numbered(1), kEnglish, Bytes(8)}}}).contiguous();
    const Bytes cursor = cursorFile({{32, 32, 1, 1, solidImage(32, 32, kRed)}});
    struct FailureCase {
        const char* name;
        Bytes file;
        GroupFailure expected;
    };
    // The three failures depend on how far reading gets: NotProgram if the file is of another
    // kind, NoIconGroup if it is a program but holds no icon group, and Malformed if a group is
    // there but yields no image. The last case needs both images broken, since one good image
    // would be enough for a thumbnail.
    const std::vector<FailureCase> cases{
        {"empty", {}, GroupFailure::NotProgram},
        {"text", Bytes(64, std::byte{'a'}), GroupFailure::NotProgram},
        // Icon and cursor files are left to the desktop's own thumbnailers.
        {"icon file", iconFile({{.image = solidImage(32, 32, kRed)}}), GroupFailure::NotProgram},
        {"cursor file", cursor, GroupFailure::NotProgram},
        {"animated cursor", animatedCursor({cursor}), GroupFailure::NotProgram},
        {"program with cursors only",
         programFile({.resources = cursorGroup(numbered(1), {{32, 32, 1, 1, solidImage(32, 32, kRed)}})})
             .contiguous(),
         GroupFailure::NoIconGroup},
        {"DOS program", dosOnly, GroupFailure::NoIconGroup},
        {"program without resources", programFile({}).contiguous(), GroupFailure::NoIconGroup},
        {"program with a bitmap only",
         programFile({.resources = {{2, numbered(1), kEnglish, solidImage(4, 4, kRed)}}}).contiguous(),
         GroupFailure::NoIconGroup},
        {"group directory cut short", cutGroup, GroupFailure::Malformed},
        {"every image malformed", programWithIcons({broken, broken}), GroupFailure::Malformed},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramThumbnail thumbnail = thumbnailOf(c.file, 128);
        EXPECT_EQ(thumbnail.failure, c.expected);
        // A failure must not come with leftover PNG bytes.
        EXPECT_TRUE(thumbnail.png.empty());
    }
}

// The checksum that PNG uses, worked out bit by bit from the lowest bit up. It starts with all
// bits set and is inverted at the end; the text 123456789 gives 0xCBF43926.
std::uint32_t crc32(std::span<const std::byte> bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::byte b : bytes) {
        crc ^= std::to_integer<std::uint32_t>(b);
        for (int bit = 0; bit < 8; ++bit) {
            // Subtracting the low bit from 0 gives all ones if it is set and 0 if not, so the
            // polynomial is applied only when a 1 is shifted out.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// PNG stores numbers highest byte first: 8192, or 0x2000, becomes 00 00 20 00. Four bytes must
// exist from the given position on, as the index is not checked.
void putBigEndian(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::byte>(value >> (24 - 8 * i));
    }
}

TEST(ProgramThumbnailTest, ImageTooLargeToHoldIsReported) {
    // A PNG that states 8192 x 8192: more pixels than a bitmap may have, refused before decoding.
    QImage png(1, 1, QImage::Format_ARGB32);
    Bytes data = pngImage(png);
    // A PNG begins with an 8-byte signature and the 4-byte length of the first chunk, so the
    // chunk's type is at 12, followed by width and height. Its 13 bytes of data end at 29, where
    // the checksum is.
    constexpr std::size_t kIhdrType = 12, kIhdrWidth = 16, kIhdrHeight = 20, kIhdrCrc = 29;
    putBigEndian(data, kIhdrWidth, 8192);
    putBigEndian(data, kIhdrHeight, 8192);
    // Has to come after both sizes are written, because the checksum covers them: 17 bytes, the
    // type and the data. With the old checksum the PNG could be refused as damaged, and the test
    // would not reach the limit on size.
    putBigEndian(data, kIhdrCrc, crc32(std::span(data).subspan(kIhdrType, kIhdrCrc - kIhdrType)));
    const ProgramThumbnail thumbnail =
        thumbnailOf(programWithIcons({GroupImage{.width = 0, .height = 0, .image = data}}), 128);
    // 8192 x 8192 is 67,108,864 pixels, while the data holds just one. The failure must name the
    // size, not call the image malformed, so the stated size has to be looked at before the
    // pixels.
    EXPECT_EQ(thumbnail.failure, GroupFailure::OutOfResources);
}

}  // namespace
}  // namespace quillbeck
