/*
 * Shrinks small bitmaps and compares them with hand-worked pixels, to pin down averaging by
 * covered area. A table pairs each source with its expected pixels, and one loop builds the
 * expected bitmap with the helper that built the source. A second test covers the requests that
 * must give no bitmap.
 */
#include "platform/graphics/SmoothReduction.h"

#include <gtest/gtest.h>

namespace quillbeck::platform {
namespace {

// Pixels are listed row by row: (x, y) takes entry y * width + x, and at() throws if the list is
// too short.
Bitmap bitmapOf(int width, int height, const std::vector<Bgra>& pixels) {
    Bitmap bitmap = *Bitmap::create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bitmap.setPixel(x, y,
                            pixels.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                      static_cast<std::size_t>(x)));
        }
    }
    return bitmap;
}

constexpr Bgra kRed{0, 0, 255, 255};
constexpr Bgra kBlue{255, 0, 0, 255};
constexpr Bgra kClear{0, 0, 0, 0};

TEST(SmoothReductionTest, AveragesTheAreaUnderEachPixel) {
    struct Case {
        const char* name;
        Bitmap source;
        int width;
        int height;
        std::vector<Bgra> expected;
    };
    // In the three-to-two case a target pixel spans 1.5 columns, red weighing 1 and blue 0.5, so
    // blue is 255 * 0.5 / 1.5 = 85 and red 170. An even mix gives 127.5, expected as 128.
    const std::vector<Case> cases{
        {"whole pixels", bitmapOf(2, 2, {kRed, kBlue, kBlue, kRed}), 1, 1, {{128, 0, 128, 255}}},
        // Three columns into two: the middle one is shared half and half.
        {"partly covered pixels",
         bitmapOf(3, 1, {kRed, kBlue, kRed}),
         2,
         1,
         {{85, 0, 170, 255}, {85, 0, 170, 255}}},
        {"same size", bitmapOf(2, 1, {kRed, kBlue}), 2, 1, {kRed, kBlue}},
        // A transparent pixel lends coverage, not its (black) colour.
        {"transparent neighbour", bitmapOf(2, 1, {kRed, kClear}), 1, 1, {{0, 0, 255, 128}}},
        {"all transparent", bitmapOf(2, 1, {kClear, kClear}), 1, 1, {kClear}},
        {"one direction only",
         bitmapOf(2, 2, {kRed, kRed, kBlue, kBlue}),
         2,
         1,
         {{128, 0, 128, 255}, {128, 0, 128, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reduced = reducedSmoothly(c.source, c.width, c.height);
        ASSERT_TRUE(reduced);
        EXPECT_EQ(*reduced, bitmapOf(c.width, c.height, c.expected));
    }
}

TEST(SmoothReductionTest, RefusesToEnlargeAndEmptySources) {
    const Bitmap source = bitmapOf(2, 2, {kRed, kRed, kRed, kRed});
    EXPECT_FALSE(reducedSmoothly(source, 3, 2));
    EXPECT_FALSE(reducedSmoothly(source, 2, 3));
    // Zero by zero enlarges nothing here, so this refusal has to come from the source being empty.
    EXPECT_FALSE(reducedSmoothly(Bitmap{}, 0, 0));
}

}  // namespace
}  // namespace quillbeck::platform
