/*
 * Encodes small bitmaps and PNGs, decodes them as icon images and compares colour, mask, size and
 * failure with values worked out beside each case. Inputs are described by field, turned into
 * bytes by a builder and, for the malformed ones, cut or patched afterwards. The same bytes are
 * often decoded under two sets of rules, one for icon files and one for program files, because
 * these differ in how they treat the header size, a missing mask and one-bit images.
 */
#include "icons/IconImageDecoder.h"
#include "support/IconFileBuilder.h"

#include <array>
#include <gtest/gtest.h>

namespace quillbeck {
namespace {

using platform::Bgra;
using platform::Size;
using namespace quillbeck::testing;

// With no size given the image keeps its own, and with no rules given those for icon files apply,
// so tests of program files have to name theirs.
DecodedImage decode(const Bytes& data, Size size = {}, const IconImageRules& rules = kIconFileRules) {
    return decodeIconImage(data, size, rules);
}

// One channel rises, one falls and one climbs at half speed, so a swapped channel or a wrong index
// gives a different colour. At most 256 entries fit: the last is 255, 0, 134.
std::vector<Bgra> rampPalette(int entries) {
    std::vector<Bgra> palette;
    for (int i = 0; i < entries; ++i) {
        palette.push_back(Bgra{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i / 2 + 7), 0});
    }
    return palette;
}

// Odd widths, so that every row is padded, and several rows, so that the bottom-up order shows.
struct PixelCase {
    const char* name;
    BitmapImage image;
    // The colour the decoder must give at a position counted from the top left, whatever order the
    // rows are stored in.
    std::function<Bgra(int x, int y)> expected;
};

// The callbacks that use the local palettes and formulas capture them by value, because the cases
// outlive this function.
std::vector<PixelCase> pixelCases() {
    const auto palette1 = std::vector<Bgra>{{1, 2, 3, 0}, {250, 251, 252, 0}};
    const auto palette4 = rampPalette(16);
    const auto palette8 = rampPalette(256);
    // Over 5 by 3 pixels this gives 0 to 14, each index once, so any misplaced pixel is noticed.
    auto index4 = [](int x, int y) { return static_cast<std::uint32_t>((x + 5 * y) % 16); };
    auto index8 = [](int x, int y) { return static_cast<std::uint32_t>((x * 37 + y * 11) % 256); };
    // Red in the top five bits counts up with x, green with y, and blue counts down from 31, which
    // covers both ends of the range.
    auto rgb555 = [](int x, int y) { return static_cast<std::uint32_t>((x << 10) | (y << 5) | (31 - x)); };
    auto rgb = [](int x, int y) {
        return static_cast<std::uint32_t>(0x00102030 + x * 0x010000 + y * 0x000100 + x + y);
    };
    // Alpha runs from 0 to 121 over the 3 by 2 image; staying below 128 also keeps the shift
    // within a signed int.
    auto argb = [](int x, int y) {
        return static_cast<std::uint32_t>(((x * 60 + y) << 24) | (x << 16) | (y << 8) | 9);
    };
    // A pattern unrelated to the colours or the alpha, so the decoded mask can only match if it
    // was read from the stored mask.
    auto odd = [](int x, int y) { return (x + y) % 3 == 0; };
    return {
        {"1 bit",
         {.width = 11,
          .height = 3,
          .bitCount = 1,
          .palette = palette1,
          .pixel = [](int x, int y) { return static_cast<std::uint32_t>((x + y) % 2); },
          .transparent = odd},
         [palette1](int x, int y) { return palette1[static_cast<std::size_t>((x + y) % 2)]; }},
        {"4 bits",
         {.width = 5, .height = 3, .bitCount = 4, .palette = palette4, .pixel = index4, .transparent = odd},
         [palette4, index4](int x, int y) { return palette4[index4(x, y)]; }},
        {"8 bits",
         {.width = 7, .height = 3, .bitCount = 8, .palette = palette8, .pixel = index8, .transparent = odd},
         [palette8, index8](int x, int y) { return palette8[index8(x, y)]; }},
        {"16 bits",
         {.width = 3, .height = 4, .bitCount = 16, .pixel = rgb555, .transparent = odd},
         [](int x, int y) {
             // Five bits widen to eight with their top bits repeated below: 31 is 255, not 248.
             constexpr std::array<std::uint8_t, 4> kFromLow = {0, 8, 16, 24};
             // For example 30 becomes 30 * 8 + 30 / 4, which is 240 + 7 = 247. The low values 0 to
             // 3 gain nothing from the repeated bits, so they are plain multiples of 8.
             constexpr std::array<std::uint8_t, 3> kFromHigh = {255, 247, 239};  // 31, 30, 29
             const auto column = static_cast<std::size_t>(x);
             return Bgra{kFromHigh.at(column), kFromLow.at(static_cast<std::size_t>(y)), kFromLow.at(column),
                         0};
         }},
        {"24 bits",
         {.width = 3, .height = 2, .bitCount = 24, .pixel = rgb, .transparent = odd},
         [rgb](int x, int y) {
             const std::uint32_t v = rgb(x, y);
             // The lowest byte is blue, then green, then red. The fourth byte is 0, since 24-bit
             // pixels carry no alpha.
             return Bgra{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), 0};
         }},
        {"32 bits, alpha kept",
         {.width = 3, .height = 2, .bitCount = 32, .pixel = argb, .transparent = odd},
         [argb](int x, int y) {
             const std::uint32_t v = argb(x, y);
             return Bgra{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
         }},
    };
}

TEST(IconImageDecoderTest, DecodesEveryBitCountWithItsMask) {
    for (const PixelCase& c : pixelCases()) {
        const DecodedImage decoded = decode(bitmapImage(c.image));
        // Stops the test before pixels of a failed decode are looked at.
        ASSERT_TRUE(decoded.ok()) << c.name;
        const platform::IconImage& icon = decoded.image;
        ASSERT_EQ(icon.color.width(), c.image.width) << c.name;
        ASSERT_EQ(icon.color.height(), c.image.height) << c.name;
        // Includes the one-bit case: under icon file rules it still counts as a colour image.
        EXPECT_FALSE(icon.monochrome) << c.name;
        for (int y = 0; y < c.image.height; ++y) {
            for (int x = 0; x < c.image.width; ++x) {
                EXPECT_EQ(icon.color.pixel(x, y), c.expected(x, y)) << c.name << " at " << x << "," << y;
                EXPECT_EQ(icon.mask.transparent(x, y), c.image.transparent(x, y))
                    << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST(IconImageDecoderTest, ScalesColourAndMaskNearestNeighbourToTheRequestedSize) {
    // The blue channel holds x * 10 + y, so a scaled pixel tells which source pixel it came from:
    // 21 is column 2, row 1. That same pixel is the one transparent spot.
    const BitmapImage image{.width = 3,
                            .height = 2,
                            .bitCount = 24,
                            .pixel = [](int x, int y) { return static_cast<std::uint32_t>(x * 10 + y); },
                            .transparent = [](int x, int y) { return x == 2 && y == 1; }};
    // The source column and row under each pixel of the scaled image.
    struct Case {
        Size requested;
        std::vector<int> columns;
        std::vector<int> rows;
    };
    // The tables follow the source pixel under the centre of each target pixel. Two columns out of
    // three have centres at 0.75 and 2.25, giving 0 and 2. A centre exactly on a boundary takes
    // the lower pixel, as the middle of five rows out of two does at 1.0.
    const Case cases[] = {
        {{7, 5}, {0, 0, 1, 1, 1, 2, 2}, {0, 0, 0, 1, 1}},
        {{2, 1}, {0, 2}, {0}},
        {{0, 4}, {0, 1, 2}, {0, 0, 1, 1}},  // no width asked: the image's own
        {{6, 0}, {0, 0, 1, 1, 2, 2}, {0, 1}},
    };
    for (const Case& c : cases) {
        const DecodedImage decoded = decode(bitmapImage(image), c.requested);
        // Taken from the tables and not from the request, since a requested 0 must come out as the
        // image's own measure.
        const int width = static_cast<int>(c.columns.size());
        const int height = static_cast<int>(c.rows.size());
        ASSERT_TRUE(decoded.ok());
        ASSERT_EQ(decoded.image.color.width(), width);
        ASSERT_EQ(decoded.image.color.height(), height);
        ASSERT_EQ(decoded.image.mask.width(), width);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int sx = c.columns[static_cast<std::size_t>(x)];
                const int sy = c.rows[static_cast<std::size_t>(y)];
                EXPECT_EQ(decoded.image.color.pixel(x, y).b, sx * 10 + sy);
                // The mask has to follow the same mapping as the colours, or the transparent spot
                // would drift away from its pixel.
                EXPECT_EQ(decoded.image.mask.transparent(x, y), sx == 2 && sy == 1);
            }
        }
    }
}

TEST(IconImageDecoderTest, PngDataKeepsItsAlphaAndDerivesTheMask) {
    QImage withAlpha(3, 1, QImage::Format_ARGB32);
    withAlpha.setPixel(0, 0, qRgba(10, 20, 30, 255));
    withAlpha.setPixel(1, 0, qRgba(40, 50, 60, 128));
    withAlpha.setPixel(2, 0, qRgba(0, 0, 0, 0));
    const DecodedImage decoded = decode(pngImage(withAlpha));
    ASSERT_TRUE(decoded.ok());
    // Qt's colours list red first and these list blue first, hence the reversed order.
    EXPECT_EQ(decoded.image.color.pixel(0, 0), (Bgra{30, 20, 10, 255}));
    EXPECT_EQ(decoded.image.color.pixel(1, 0), (Bgra{60, 50, 40, 128}));
    EXPECT_FALSE(decoded.image.mask.transparent(0, 0));
    // Half-transparent already counts as transparent in the mask; alpha 255 is what makes a pixel
    // opaque.
    EXPECT_TRUE(decoded.image.mask.transparent(1, 0));
    EXPECT_TRUE(decoded.image.mask.transparent(2, 0));

    // A format without alpha, which must decode with alpha 255 and an opaque mask.
    QImage opaque(2, 2, QImage::Format_RGB32);
    opaque.fill(qRgb(1, 2, 3));
    const DecodedImage scaled = decode(pngImage(opaque), Size{4, 4});
    ASSERT_TRUE(scaled.ok());
    EXPECT_EQ(scaled.image.color.width(), 4);
    EXPECT_EQ(scaled.image.color.pixel(3, 3), (Bgra{3, 2, 1, 255}));
    EXPECT_FALSE(scaled.image.mask.transparent(3, 3));
}

// The checksum PNG chunks end with. It starts at a given offset because it covers a chunk's type
// and data but not the length before them.
std::uint32_t crc32(const Bytes& bytes, std::size_t from) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= std::to_integer<std::uint32_t>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) {
            // Subtracting the low bit from zero gives all ones or all zeros, so the polynomial is
            // applied only when that bit was set.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

// PNG stores its numbers high byte first, unlike the bitmap and icon headers.
void putBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        putU8(out, value >> shift);
    }
}

// The signature, the header chunk and no pixels: what a reader sees before decoding.
Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    Bytes out{std::byte{0x89}, std::byte{'P'},  std::byte{'N'},  std::byte{'G'},
              std::byte{0x0D}, std::byte{0x0A}, std::byte{0x1A}, std::byte{0x0A}};
    // The length of the header data: two 4-byte sizes and five single bytes. It is written before
    // the start of the checksum is noted.
    putBigEndian(out, 13);
    const std::size_t chunkStart = out.size();
    for (const char c : {'I', 'H', 'D', 'R'}) {
        putU8(out, static_cast<std::uint32_t>(c));
    }
    putBigEndian(out, width);
    putBigEndian(out, height);
    for (const std::uint32_t field : {8u, 6u, 0u, 0u, 0u}) {  // 8-bit RGBA, no interlace
        putU8(out, field);
    }
    putBigEndian(out, crc32(out, chunkStart));
    // An empty data chunk: readers stop looking at the header where the pixel data begins.
    putBigEndian(out, 0);
    const std::size_t dataStart = out.size();
    for (const char c : {'I', 'D', 'A', 'T'}) {
        putU8(out, static_cast<std::uint32_t>(c));
    }
    putBigEndian(out, crc32(out, dataStart));
    return out;
}

TEST(IconImageDecoderTest, APngTooLargeForABitmapIsRefusedBeforeDecoding) {
    // Neither file has pixel data, so the different results show when the size is checked: at 5000
    // by 5000, 100 million bytes at four per pixel, the refusal comes before the lack of data is
    // noticed.
    EXPECT_EQ(decode(pngHeaderOnly(5000, 5000)).failure, DecodeFailure::OutOfResources);
    EXPECT_EQ(decode(pngHeaderOnly(16, 16)).failure, DecodeFailure::Malformed) << "no pixel data";
}

TEST(IconImageDecoderTest, MalformedImagesAreRefusedWithoutReadingPastTheirBytes) {
    // A valid base: 40 header bytes, a 1024-byte colour table, four colour rows of 8 bytes and
    // four mask rows of 4.
    const BitmapImage good{.width = 5, .height = 4, .bitCount = 8};
    auto cut = [](Bytes bytes, std::size_t drop) {
        bytes.resize(bytes.size() - drop);
        return bytes;
    };
    auto firstBytes = [](Bytes bytes, std::size_t keep) {
        bytes.resize(keep);
        return bytes;
    };
    // Applies one change to a fresh copy of the valid image and then builds the bytes, so each
    // case has a single fault.
    auto with = [good](auto change) {
        BitmapImage image = good;
        change(image);
        return bitmapImage(image);
    };
    const Bytes pngSignatureOnly{std::byte{0x89}, std::byte{'P'},  std::byte{'N'},
                                 std::byte{'G'},  std::byte{0x0D}, std::byte{0x0A},
                                 std::byte{0x1A}, std::byte{0x0A}, std::byte{0}};
    struct Case {
        const char* name;
        Bytes data;
    };
    // Cuts sit one byte short of a boundary: 39 of 40 header bytes, 1023 of 1024 table bytes. The
    // height field counts colour and mask rows together, so 1 halves to no rows, and -8 stands for
    // four rows stored top down. The pixel cut drops the mask first, as otherwise the missing byte
    // would be the mask's.
    const Case cases[] = {
        {"nothing", {}},
        {"header cut short", firstBytes(bitmapImage(good), 39)},
        {"colour table cut short", firstBytes(bitmapImage(good), 40 + 1023)},
        {"colour pixels cut short", cut(with([](BitmapImage& i) { i.withMask = false; }), 1)},
        {"bit count 2", with([](BitmapImage& i) { i.bitCount = 2; })},
        {"bit count 0", with([](BitmapImage& i) { i.bitCount = 0; })},
        {"bit count 64", with([](BitmapImage& i) { i.bitCount = 64; })},
        {"run-length compressed", with([](BitmapImage& i) { i.compression = 1; })},
        {"no rows", with([](BitmapImage& i) { i.heightField = 1; })},
        {"top-down height", with([](BitmapImage& i) { i.heightField = static_cast<std::uint32_t>(-8); })},
        {"width 0", with([](BitmapImage& i) { i.width = 0; })},
        {"height far beyond the data", with([](BitmapImage& i) { i.heightField = 0xFFFFFFFE; })},
        {"PNG signature, no image", pngSignatureOnly},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.data).failure, DecodeFailure::Malformed) << c.name;
        // Program file rules are more lenient about the mask, but none of these faults may pass
        // under them either.
        EXPECT_EQ(decode(c.data, {}, kProgramFileRules).failure, DecodeFailure::Malformed) << c.name;
    }
    // Program files derive a missing mask instead (below); icon files need theirs whole.
    EXPECT_EQ(decode(cut(bitmapImage(good), 1)).failure, DecodeFailure::Malformed);
    // A width so large that its rows need more bytes than any file holds.
    Bytes wide = bitmapImage({.width = 1, .height = 1, .bitCount = 32});
    // Offset 4 is the width. At four bytes a pixel, one row would take 8,589,934,588 bytes, more
    // than 32 bits can count.
    patchU32(wide, 4, 0x7FFFFFFF);
    EXPECT_EQ(decode(wide).failure, DecodeFailure::Malformed);
    // As a signed number this width is negative.
    patchU32(wide, 4, 0x80000000);
    EXPECT_EQ(decode(wide).failure, DecodeFailure::Malformed);
}

TEST(IconImageDecoderTest, IconFilesAndProgramFilesReadTheImageHeaderDifferently) {
    const auto opaqueRed = [](int, int) { return 0xFF0000FFu; };
    struct Case {
        const char* name;
        BitmapImage image;
        bool iconFileDecodes;
        bool programFileDecodes;
    };
    // Icon file rules take the header to be 40 bytes long whatever its size field says, so they
    // accept 12 and 108 there but cannot read a real 12-byte header. Program file rules go by the
    // field, which reverses these results. A missing mask is likewise accepted only by the latter.
    const Case cases[] = {
        {"size field ignored by icon files",
         {.bitCount = 32, .pixel = opaqueRed, .headerSizeField = 12},
         true,
         false},
        {"size field 108", {.bitCount = 32, .pixel = opaqueRed, .headerSizeField = 108}, true, false},
        {"12-byte header",
         {.width = 2, .height = 2, .bitCount = 4, .palette = {{9, 8, 7, 0}}, .coreHeader = true},
         false,
         true},
        {"no mask", {.bitCount = 32, .pixel = opaqueRed, .withMask = false}, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(bitmapImage(c.image)).ok(), c.iconFileDecodes) << c.name;
        EXPECT_EQ(decode(bitmapImage(c.image), {}, kProgramFileRules).ok(), c.programFileDecodes) << c.name;
    }
    // Picks the 12-byte header case by its position, so this index must follow if rows are added
    // before it or reordered.
    const DecodedImage core = decode(bitmapImage(cases[2].image), {}, kProgramFileRules);
    ASSERT_TRUE(core.ok());
    // Decoding without failure is not enough; the colour shows that the table after the short
    // header was found.
    EXPECT_EQ(core.image.color.pixel(1, 1), (Bgra{9, 8, 7, 0}));
}

TEST(IconImageDecoderTest, ProgramFileMaskFromAlphaWhereTheMaskIsMissing) {
    // Alpha is 255, 254 and 0 from left to right, which puts the boundary between the first two:
    // 254 is already transparent.
    const BitmapImage image{
        .width = 3,
        .height = 1,
        .bitCount = 32,
        .pixel = [](int x, int) { return x == 0   ? 0xFF000000u
                                         : x == 1 ? 0xFE000000u
                                                  : 0u; },
        .withMask = false};
    const DecodedImage decoded = decode(bitmapImage(image), {}, kProgramFileRules);
    ASSERT_TRUE(decoded.ok());
    EXPECT_FALSE(decoded.image.mask.transparent(0, 0));
    EXPECT_TRUE(decoded.image.mask.transparent(1, 0));
    EXPECT_TRUE(decoded.image.mask.transparent(2, 0));
}

TEST(IconImageDecoderTest, OneBitProgramImagesAreMonochrome) {
    const Bytes oneBit = bitmapImage({.width = 8, .height = 8, .bitCount = 1});
    EXPECT_TRUE(decode(oneBit, {}, kProgramFileRules).image.monochrome);
    // Scaling must not lose the mark: it follows from the stored bit count, not from the size of
    // the result.
    EXPECT_TRUE(decode(oneBit, {32, 32}, kProgramFileRules).image.monochrome);
    // Two things are needed together, one bit and program file rules; this line and the next each
    // take one away.
    EXPECT_FALSE(decode(oneBit).image.monochrome);
    EXPECT_FALSE(decode(bitmapImage({.width = 8, .height = 8, .bitCount = 4}), {}, kProgramFileRules)
                     .image.monochrome);
}

TEST(IconImageDecoderTest, ABitmapThatCannotBeMadeIsOutOfResources) {
    // Takes effect for as long as this object lives, so it has to be a named local. The image
    // itself is valid, and the failure must therefore be told apart from a malformed one.
    platform::ScopedBitmapFailure failing;
    EXPECT_EQ(decode(solidImage(4, 4, 0xFF112233)).failure, DecodeFailure::OutOfResources);
}

}  // namespace
}  // namespace quillbeck
