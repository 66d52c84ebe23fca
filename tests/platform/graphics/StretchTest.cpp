/*
 * Pins down which source pixel a stretched pixel is taken from, first through the index function
 * alone and then through whole bitmaps. The index tests fix the rounding, and the bitmap tests
 * show that pixels are repeated unblended and that a copy stays within its target rectangle.
 */
#include "platform/graphics/Stretch.h"

#include <gtest/gtest.h>
#include <map>

namespace quillbeck::platform {
namespace {

// 69 is 2 * 33 + 3, so 30 columns are used twice and three are used a third time: 30 * 2 + 3 * 3 =
// 69.
TEST(StretchTest, ThirtyThreeToSixtyNineRepeatsThreeColumnsThreeTimes) {
    std::map<int, int> uses;
    for (int d = 0; d < 69; ++d) {
        ++uses[nearestSourceIndex(d, 33, 69)];
    }
    ASSERT_EQ(uses.size(), 33u);
    for (const auto& [source, count] : uses) {
        const bool tripled = source == 5 || source == 16 || source == 27;
        EXPECT_EQ(count, tripled ? 3 : 2) << "source column " << source;
    }
}

TEST(StretchTest, EqualSizesCopyAndReductionsDropWholeRows) {
    for (int d = 0; d < 32; ++d) {
        EXPECT_EQ(nearestSourceIndex(d, 32, 32), d);
    }
    EXPECT_EQ(nearestSourceIndex(0, 48, 32), 0);
    // Plain 31 * 48 / 32 would round down to 46; measuring from the pixel's centre gives 31.5 *
    // 1.5 = 47.25, hence 47.
    EXPECT_EQ(nearestSourceIndex(31, 48, 32), 47);
    EXPECT_EQ(nearestSourceIndex(15, 16, 32), 7);
}

TEST(StretchTest, StretchedBitmapRepeatsPixelsWithoutBlending) {
    auto source = *Bitmap::create(2, 1);
    source.setPixel(0, 0, kWhite);
    // Alpha is 0 but the colour is not, so the checks also show that the colour of a transparent
    // pixel survives.
    source.setPixel(1, 0, Bgra{1, 2, 3, 0});
    auto result = stretched(source, 4, 2);
    ASSERT_TRUE(result);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(result->pixel(0, y), kWhite);
        EXPECT_EQ(result->pixel(1, y), kWhite);
        EXPECT_EQ(result->pixel(2, y), (Bgra{1, 2, 3, 0}));
        EXPECT_EQ(result->pixel(3, y), (Bgra{1, 2, 3, 0}));
    }
}

TEST(StretchCopyTest, FillsTheTargetAreaOnlyAndKeepsTheWhiteEdges) {
    auto source = *Bitmap::create(33, 33, kBlack);
    auto target = *Bitmap::create(70, 70, kWhite);
    stretchCopy(target, {1, 1, 70, 70}, source, {0, 0, 33, 33});
    for (int i = 0; i < 70; ++i) {
        EXPECT_EQ(target.pixel(i, 0), kWhite);
        EXPECT_EQ(target.pixel(0, i), kWhite);
    }
    EXPECT_EQ(target.pixel(1, 1), kBlack);
    EXPECT_EQ(target.pixel(69, 69), kBlack);
}

}  // namespace
}  // namespace quillbeck::platform
