#include "platform/graphics/PngHeader.h"
#include "support/CraftedInputs.h"

#include <gtest/gtest.h>

namespace quillbeck::platform {
namespace {

using namespace testing::crafted;
using testing::Bytes;

// Bits per pixel are what an icon's images are ranked by before any is decoded, and what a
// picture's rows are bounded by: a colour type PNG lacks must count for nothing in both.
TEST(PngHeaderTest, BitsPerPixelFollowTheColourType) {
    struct Case {
        std::uint8_t colorType;
        std::uint8_t bitDepth;
        std::uint64_t bits;
    };
    const Case cases[] = {
        {0, 1, 1},  {0, 16, 16}, {2, 8, 24}, {3, 4, 4}, {3, 8, 8}, {4, 8, 16},
        {6, 8, 32}, {6, 16, 64}, {1, 8, 0},  {5, 8, 0}, {7, 8, 0},
    };
    for (const Case& c : cases) {
        PngPicture picture{};
        picture.width = 48;
        picture.height = 16;
        picture.bitDepth = c.bitDepth;
        picture.colorType = c.colorType;
        const auto header = readPngHeader(pngStart(picture));
        ASSERT_TRUE(header) << int{c.colorType};
        EXPECT_EQ(header->bitsPerPixel(), c.bits) << "colour type " << int{c.colorType};
        EXPECT_EQ(header->width, 48U);
        EXPECT_EQ(header->height, 16U);
        EXPECT_TRUE(header->headerChunk);
    }
}

TEST(PngHeaderTest, AHeaderCutShortIsNone) {
    PngPicture picture{};
    picture.width = 1;
    picture.height = 1;
    const Bytes start = pngStart(picture);
    EXPECT_TRUE(readPngHeader(std::span(start).first(kPngHeaderBytes)));
    EXPECT_FALSE(readPngHeader(std::span(start).first(kPngHeaderBytes - 1)));
    EXPECT_FALSE(readPngHeader({}));
}

TEST(PngHeaderTest, AFirstChunkOfAnotherNameIsTold) {
    PngPicture picture{};
    picture.width = 2;
    picture.height = 3;
    Bytes start = pngStart(picture);
    start[12] = std::byte{'i'};
    const auto header = readPngHeader(start);
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->headerChunk);
    EXPECT_EQ(header->height, 3U);
}

}  // namespace
}  // namespace quillbeck::platform
