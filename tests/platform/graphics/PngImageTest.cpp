#include "platform/graphics/PngImage.h"
#include "platform/graphics/Stretch.h"

#include <gtest/gtest.h>
#include <span>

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

}  // namespace
}  // namespace quillbeck::platform
