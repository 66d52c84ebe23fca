#include "platform/graphics/PngImage.h"
#include "platform/graphics/Stretch.h"
#include "support/CraftedInputs.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <span>
#include <string>
#include <zlib.h>

namespace quillbeck::platform {
namespace {

// A small picture with every kind of pixel a thumbnail holds: opaque, half and fully transparent.
Bitmap picture() {
    Bitmap bitmap = *Bitmap::create(3, 2);
    bitmap.setPixel(0, 0, Bgra{255, 0, 0, kOpaque});
    bitmap.setPixel(1, 0, Bgra{0, 255, 0, 128});
    bitmap.setPixel(2, 0, Bgra{0, 0, 0, 0});
    bitmap.setPixel(0, 1, Bgra{10, 20, 30, kOpaque});
    bitmap.setPixel(1, 1, Bgra{40, 50, 60, 1});
    bitmap.setPixel(2, 1, Bgra{255, 255, 255, kOpaque});
    return bitmap;
}

TEST(PngImageTest, AnEncodedPictureDecodesToTheSamePixels) {
    for (const int enlargement : {1, 2, 7}) {
        const auto png = encodePng(picture(), enlargement);
        ASSERT_TRUE(png) << enlargement;
        const DecodedPng decoded = decodePng(*png);
        ASSERT_EQ(decoded.failure, PngFailure::None) << enlargement;
        EXPECT_EQ(decoded.bitmap, *stretched(picture(), 3 * enlargement, 2 * enlargement))
            << "every pixel a block of " << enlargement;
    }
}

// A picture of `colours` different colours, half of them translucent, in no order.
Bitmap pictureOfColours(int colours) {
    Bitmap bitmap = *Bitmap::create(colours, 3);
    for (int x = 0; x < colours; ++x) {
        const auto shade = static_cast<std::uint8_t>(x * 7);
        const Bgra colour{shade, static_cast<std::uint8_t>(x / 3), static_cast<std::uint8_t>(255 - shade),
                          x % 2 == 0 ? kOpaque : static_cast<std::uint8_t>(x % 255)};
        bitmap.setPixel((x * 37) % colours, 0, colour);
        bitmap.setPixel(colours - 1 - x, 1, colour);
        bitmap.setPixel(x, 2, colour);
    }
    return bitmap;
}

// Pictures of few colours are written with a palette, packed as tightly as their number allows;
// one colour more than a palette holds goes back to full pixels.
TEST(PngImageTest, EveryNumberOfColoursDecodesToTheSamePixels) {
    for (const int colours : {1, 2, 3, 4, 5, 16, 17, 256, 257, 1000}) {
        for (const int enlargement : {1, 3}) {
            const Bitmap original = pictureOfColours(colours);
            const auto png = encodePng(original, enlargement);
            ASSERT_TRUE(png) << colours;
            const DecodedPng decoded = decodePng(*png);
            ASSERT_EQ(decoded.failure, PngFailure::None) << colours;
            EXPECT_EQ(decoded.bitmap, *stretched(original, colours * enlargement, 3 * enlargement))
                << colours << " colours, enlarged " << enlargement << " times";
        }
    }
}

// What a pixel of another encoder's file must decode to, straight alpha, no gamma applied.
constexpr Bgra greyPixel(std::uint8_t level, std::uint8_t alpha = kOpaque) {
    return Bgra{level, level, level, alpha};
}
constexpr Bgra rgbPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t alpha = kOpaque) {
    return Bgra{b, g, r, alpha};
}

std::string bgraText(Bgra pixel) {
    return std::to_string(pixel.b) + " " + std::to_string(pixel.g) + " " + std::to_string(pixel.r) + " " +
           std::to_string(pixel.a);
}

// The rows of a picture given by a function of (x, y), as the fixture writer draws the larger
// interlaced ones.
template <typename Pixel>
std::vector<Bgra> drawnPixels(int width, int height, Pixel pixel) {
    std::vector<Bgra> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(pixel(x, y));
        }
    }
    return pixels;
}

// Every kind of PNG file other programs write, as write_png_fixtures.py writes them with zlib
// alone (our encoder writes 8-bit RGBA and palettes only), each with the pixels it holds: grey
// levels of 1, 2 and 4 bits scaled to the full byte, 16-bit samples by their high byte, the
// transparent colour of a transparency chunk compared at the file's own depth, a palette's
// transparency chunk shorter than the palette, and the seven passes of an interlaced file put
// back in place, passes without pixels included.
TEST(PngImageTest, FilesOfOtherEncodersDecodeToTheirPixels) {
    struct Case {
        const char* name;
        int width;
        std::vector<Bgra> pixels;
    };
    const Bgra black = greyPixel(0);
    const Bgra white = greyPixel(kOpaque);
    const Case cases[] = {
        {"grey1", 10, {white, black, white, white, black, black, white, black, white, black,
                       black, white, black, black, white, white, black, white, black, white}},
        {"grey2", 5, {greyPixel(0), greyPixel(85), greyPixel(170), greyPixel(255), greyPixel(170)}},
        {"grey2_trns", 4, {greyPixel(0), greyPixel(85, 0), greyPixel(170), greyPixel(255)}},
        {"grey4", 3, {greyPixel(0), greyPixel(119), greyPixel(255)}},
        {"grey8_gamma", 3, {greyPixel(0), greyPixel(128), greyPixel(255)}},
        {"grey8_trns", 3, {greyPixel(10), greyPixel(20, 0), greyPixel(30)}},
        {"grey16", 2, {greyPixel(0x12), greyPixel(0xFF)}},
        {"grey_alpha8", 3, {greyPixel(50, 0), greyPixel(100, 128), greyPixel(200, 255)}},
        {"grey_alpha16", 2, {greyPixel(0x12, 0x80), greyPixel(0xFF, 0)}},
        {"rgb8_text_gamma",
         4,
         {rgbPixel(255, 0, 0), rgbPixel(0, 255, 0), rgbPixel(0, 0, 255), rgbPixel(1, 2, 128)}},
        {"rgb8_trns", 2, {rgbPixel(0, 255, 0, 0), rgbPixel(0, 255, 1)}},
        {"rgb16_trns", 2, {rgbPixel(0x12, 0x34, 0x56), rgbPixel(0x12, 0x34, 0x56, 0)}},
        {"rgba8", 3, {rgbPixel(10, 20, 30, 0), rgbPixel(40, 50, 60, 128), rgbPixel(70, 80, 90, 255)}},
        {"rgba16", 1, {rgbPixel(1, 3, 5, 7)}},
        {"palette1",
         9,
         {rgbPixel(255, 0, 0), rgbPixel(0, 0, 255), rgbPixel(0, 0, 255), rgbPixel(255, 0, 0),
          rgbPixel(0, 0, 255), rgbPixel(255, 0, 0), rgbPixel(255, 0, 0), rgbPixel(0, 0, 255),
          rgbPixel(0, 0, 255)}},
        {"palette2_trns",
         4,
         {rgbPixel(10, 20, 30, 0), rgbPixel(40, 50, 60, 128), rgbPixel(70, 80, 90), rgbPixel(1, 2, 3)}},
        {"palette4", 3, {rgbPixel(0, 255, 0), rgbPixel(85, 170, 200), rgbPixel(255, 0, 88)}},
        {"palette8_trns",
         4,
         {rgbPixel(0, 128, 255), rgbPixel(255, 255, 255), rgbPixel(0, 0, 0, 0), rgbPixel(0, 128, 255)}},
        {"adam7_1x1", 1, {rgbPixel(200, 100, 50)}},
        {"adam7_grey1", 11,
         drawnPixels(11, 9, [&](int x, int y) { return (3 * x + 5 * y) % 7 < 3 ? white : black; })},
        {"adam7_rgba8", 9,
         drawnPixels(9, 10,
                     [](int x, int y) {
                         return rgbPixel(static_cast<std::uint8_t>(28 * x), static_cast<std::uint8_t>(25 * y),
                                         static_cast<std::uint8_t>(x + y),
                                         static_cast<std::uint8_t>(255 - x * y));
                     })},
    };
    for (const Case& c : cases) {
        const std::string file = std::string(QB_PNG_FIXTURES) + "/" + c.name + ".png";
        const std::string bytes = testing::contentsOf(file);
        ASSERT_FALSE(bytes.empty()) << file << " was not written";
        const DecodedPng decoded = decodePng(std::as_bytes(std::span(bytes.data(), bytes.size())));
        ASSERT_EQ(decoded.failure, PngFailure::None) << c.name;
        const int height = static_cast<int>(c.pixels.size()) / c.width;
        ASSERT_EQ(decoded.bitmap.width(), c.width) << c.name;
        ASSERT_EQ(decoded.bitmap.height(), height) << c.name;
        std::size_t next = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const Bgra expected = c.pixels.at(next++);
                const Bgra actual = decoded.bitmap.pixel(x, y);
                EXPECT_EQ(actual, expected) << c.name << " at (" << x << ", " << y << "): BGRA "
                                            << bgraText(actual) << ", expected " << bgraText(expected);
            }
        }
    }
}

TEST(PngImageTest, NothingIsEncodedThatNoBitmapCouldHold) {
    EXPECT_FALSE(encodePng(Bitmap{}));
    EXPECT_FALSE(encodePng(picture(), 0));
    EXPECT_FALSE(encodePng(picture(), 1 << 16)) << "enlarged past the largest bitmap";
}

std::uint32_t bigEndianAt(const std::vector<std::byte>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | std::to_integer<std::uint32_t>(bytes.at(at + i));
    }
    return value;
}

// The offset of the first chunk of the given type, after the 8-byte signature.
std::size_t chunkAt(const std::vector<std::byte>& png, std::string_view type) {
    std::size_t at = 8;
    while (at + 8 <= png.size()) {
        const std::string name{static_cast<char>(png[at + 4]), static_cast<char>(png[at + 5]),
                               static_cast<char>(png[at + 6]), static_cast<char>(png[at + 7])};
        if (name == type) {
            return at;
        }
        at += 12 + bigEndianAt(png, at);
    }
    return std::string::npos;
}

// A chunk of text, which readers may take or leave, put after the header chunk.
std::vector<std::byte> withTextChunk(std::vector<std::byte> png) {
    const std::string chunk("\0\0\0\x05tEXtab\0cd\0\0\0\0", 17);
    const std::size_t afterHeader = chunkAt(png, "IHDR") + 12 + 13;
    const auto bytes = std::as_bytes(std::span(chunk.data(), chunk.size()));
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(afterHeader), bytes.begin(), bytes.end());
    return png;
}

enum class Part { Checksum, MiddleOfData };

void damage(std::vector<std::byte>& png, std::string_view type, Part part) {
    const std::size_t at = chunkAt(png, type);
    const std::size_t length = bigEndianAt(png, at);
    png.at(part == Part::Checksum ? at + 8 + length + 3 : at + 8 + length / 2) ^= std::byte{0xFF};
}

TEST(PngImageTest, DamageSpoilsThePictureOnlyWhereItMatters) {
    const std::vector<std::byte> good = withTextChunk(*encodePng(picture()));
    ASSERT_EQ(decodePng(good).failure, PngFailure::None);

    struct Case {
        const char* name;
        const char* chunk;
        Part part;
        PngFailure expected;
    };
    for (const Case& c : {Case{"a text chunk's checksum", "tEXt", Part::Checksum, PngFailure::None},
                          Case{"the header's checksum", "IHDR", Part::Checksum, PngFailure::Malformed},
                          Case{"the pixel data", "IDAT", Part::MiddleOfData, PngFailure::Malformed},
                          Case{"the pixel data's checksum", "IDAT", Part::Checksum, PngFailure::Malformed}}) {
        std::vector<std::byte> damaged = good;
        damage(damaged, c.chunk, c.part);
        EXPECT_EQ(decodePng(damaged).failure, c.expected) << c.name;
    }
    // Cut anywhere before the last byte of pixel data; the checksums after it guard nothing more.
    const std::size_t pixelData = chunkAt(good, "IDAT");
    for (std::size_t length = 0; length < pixelData + 8 + bigEndianAt(good, pixelData); length += 5) {
        const std::span<const std::byte> cut(good.data(), length);
        EXPECT_EQ(decodePng(cut).failure, PngFailure::Malformed) << "cut at " << length;
    }
}

// A picture whose pixels follow no run or repeat that deflate could shorten much: its rows need
// the most blocks and bytes an encoder writes.
Bitmap noisyPicture(int width, int height) {
    Bitmap bitmap = *Bitmap::create(width, height);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245U + 12345U;
            const auto at = [&](int shift) { return static_cast<std::uint8_t>(state >> shift); };
            bitmap.setPixel(x, y, Bgra{at(8), at(16), at(24), kOpaque});
        }
    }
    return bitmap;
}

// How an encoder compresses rows: zlib's level, memory level and strategy, and the flush it ends
// every row with.
struct Encoder {
    const char* name;
    int level;
    int memoryLevel;
    int strategy;
    int flush;
};

// The picture as 8-bit RGBA, its rows compressed as `encoder` does.
testing::Bytes pngEncodedBy(const Bitmap& bitmap, const Encoder& encoder) {
    z_stream stream{};
    deflateInit2(&stream, encoder.level, Z_DEFLATED, 15, encoder.memoryLevel, encoder.strategy);
    std::vector<std::byte> compressed(
        deflateBound(&stream,
                     static_cast<uLong>(bitmap.height()) * (1 + 4 * static_cast<uLong>(bitmap.width()))) +
        static_cast<std::size_t>(bitmap.height()) * 16);
    stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_out = static_cast<uInt>(compressed.size());
    for (int y = 0; y < bitmap.height(); ++y) {
        std::vector<std::uint8_t> row{0};  // no filter
        for (const Bgra pixel : bitmap.row(y)) {
            row.insert(row.end(), {pixel.r, pixel.g, pixel.b, pixel.a});
        }
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row.size());
        deflate(&stream, y + 1 == bitmap.height() ? Z_FINISH : encoder.flush);
    }
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    const testing::crafted::PngPicture header{.width = static_cast<std::uint32_t>(bitmap.width()),
                                              .height = static_cast<std::uint32_t>(bitmap.height()),
                                              .colorType = testing::crafted::kRgba};
    return testing::crafted::pngFile(header, compressed);
}

// The compressed rows of a picture are inflated within bounds of what they can need: however an
// encoder writes them, they are within those bounds, and decode as the encoder's picture.
TEST(PngImageTest, RowsDecodeHoweverEncodersCompressThem) {
    const Bitmap noisy = noisyPicture(256, 256);
    for (const Encoder& encoder : {
             Encoder{"zlib's defaults", Z_DEFAULT_COMPRESSION, 8, Z_DEFAULT_STRATEGY, Z_NO_FLUSH},
             Encoder{"stored", Z_NO_COMPRESSION, 8, Z_DEFAULT_STRATEGY, Z_NO_FLUSH},
             Encoder{"fixed codes only", Z_BEST_COMPRESSION, 9, Z_FIXED, Z_NO_FLUSH},
             Encoder{"this program's own: fast, in little memory", Z_BEST_SPEED, 4, Z_DEFAULT_STRATEGY,
                     Z_NO_FLUSH},
             Encoder{"every row flushed", Z_DEFAULT_COMPRESSION, 8, Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH},
             Encoder{"every row flushed in full", Z_BEST_SPEED, 4, Z_DEFAULT_STRATEGY, Z_FULL_FLUSH},
             Encoder{"every row flushed in part", Z_DEFAULT_COMPRESSION, 8, Z_DEFAULT_STRATEGY,
                     Z_PARTIAL_FLUSH},
         }) {
        const DecodedPng decoded = decodePng(pngEncodedBy(noisy, encoder));
        ASSERT_EQ(decoded.failure, PngFailure::None) << encoder.name;
        EXPECT_EQ(decoded.bitmap, noisy) << encoder.name;
    }
}

// Pixel data beyond what its rows can need costs the decoder for nothing, and is refused: more
// compressed bytes than deflate's worst case, more deflate blocks (those that give nothing among
// them) or chunks than an encoder writes, more chunks before it than a picture carries. What an
// encoder does write in their place still decodes.
TEST(PngImageTest, PixelDataBeyondWhatItsRowsCanNeedIsMalformed) {
    using namespace testing::crafted;
    using testing::Bytes;
    constexpr std::size_t kKiB = 1024;
    constexpr std::size_t kEmptyStoredBlockBytes = 5;
    const PngPicture picture{.width = 64, .height = 64, .colorType = kRgba, .sample = std::byte{0x40}};
    Bytes trailing = deflatedRows(picture);
    trailing.resize(trailing.size() + 64 * kKiB);
    struct Case {
        const char* name;
        Bytes png;
        PngFailure expected;
    };
    const std::vector<Case> cases{
        {"empty stored blocks before the rows", pngAfterEmptyBlocks(picture, EmptyBlock::Stored, 4 * kKiB),
         PngFailure::Malformed},
        {"empty fixed blocks before the rows", pngAfterEmptyBlocks(picture, EmptyBlock::Fixed, 4 * kKiB),
         PngFailure::Malformed},
        {"empty dynamic blocks before the rows", pngAfterEmptyBlocks(picture, EmptyBlock::Dynamic, 4 * kKiB),
         PngFailure::Malformed},
        {"nothing but empty dynamic blocks",
         pngOfNothingButEmptyBlocks(picture, EmptyBlock::Dynamic, 4 * kKiB), PngFailure::Malformed},
        {"more compressed bytes than rows can need", pngFile(picture, trailing), PngFailure::Malformed},
        {"the rows among empty chunks", pngOfEmptyChunks(kKiB * kKiB, true), PngFailure::Malformed},
        {"more empty chunks before the rows than a picture carries", pngOfEmptyChunks(kKiB * kKiB, false),
         PngFailure::Malformed},
        {"an empty stored block for every row, as a flushing encoder ends them",
         pngAfterEmptyBlocks(picture, EmptyBlock::Stored,
                             std::size_t{picture.height} * kEmptyStoredBlockBytes),
         PngFailure::None},
        {"a few thousand chunks before the rows", pngOfEmptyChunks(40 * kKiB, false), PngFailure::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodePng(c.png).failure, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quillbeck::platform
