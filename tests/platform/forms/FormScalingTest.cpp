#include "platform/forms/FormScaling.h"

#include <gtest/gtest.h>

namespace quillbeck::platform {
namespace {

TEST(FormScalingTest, ScalesPlacesAndTheRightAndBottomEdges) {
    struct Case {
        const char* name;
        QRect bounds;
        int measured;
        bool keepHeight;
        QRect expected;
    };
    const Case cases[] = {
        {"unchanged at the designed height", {24, 56, 257, 273}, 15, false, {24, 56, 257, 273}},
        // Edges 24..281 and 56..329 scale to 21..244 and 49..285; the sizes scaled alone
        // would give 223 x 237.
        {"smaller font", {24, 56, 257, 273}, 13, false, {21, 49, 223, 236}},
        {"larger font", {296, 56, 241, 273}, 16, false, {316, 60, 257, 291}},
        {"height kept", {24, 16, 145, 26}, 13, true, {21, 14, 125, 26}},
        // 12/15: the window font at 96 pixels per inch when it measures its pixel size.
        {"directory list at 96", {24, 56, 257, 273}, 12, false, {19, 45, 206, 218}},
        {"file list at 96", {296, 56, 241, 273}, 12, false, {237, 45, 193, 218}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scaledBounds(c.bounds, c.measured, 15, c.keepHeight), c.expected) << c.name;
    }
}

TEST(FormScalingTest, ScalesOwnFontsThroughTheirSizeInPoints) {
    struct Case {
        const char* name;
        int height, measured, pixelsPerInch;
        int expected;
    };
    const Case cases[] = {
        {"label font at 96, text 13", -23, 13, 96, -20},  // 17 pt -> 15 pt
        {"list font at 96, text 13", -20, 13, 96, -17},   // 15 pt -> 13 pt
        {"label font at 120, text 16", -23, 16, 120, -25},
        {"list font at 120, text 16", -20, 16, 120, -22},
        {"rounding to whole points moves the height", -21, 15, 120, -22},  // 12.6 pt -> 13 pt
        {"label font at 96, text 12", -23, 12, 96, -19},                   // 17 pt -> 14 pt
        {"list font at 96, text 12", -20, 12, 96, -16},                    // 15 pt -> 12 pt
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scaledFontHeight(c.height, c.measured, 15, c.pixelsPerInch), c.expected) << c.name;
    }
}

// A combo box keeps the room around its text: 6 pixels around a text of 20 as designed.
TEST(FormScalingTest, AHeightDecidedByTheFontFollowsItsTextHeight) {
    EXPECT_EQ(heightForFont(26, 20, 16), 22);
    EXPECT_EQ(heightForFont(26, 20, 22), 28);
    EXPECT_EQ(heightForFont(26, 20, 20), 26);
}

TEST(FormScalingTest, WindowFontFollowsTheResolution) {
    EXPECT_EQ(windowFontHeightAt(-15, 96, 120), -12);
    EXPECT_EQ(windowFontHeightAt(-15, 144, 120), -18);
    EXPECT_EQ(windowFontHeightAt(-15, 120, 120), -15);
}

TEST(FormScalingTest, TestsCanGiveTheMeasuredHeight) {
    QFont font;
    font.setPixelSize(40);
    const int real = measuredTextHeight(font);
    {
        ScopedMeasuredTextHeight measured(15);
        EXPECT_EQ(measuredTextHeight(font), 15);
    }
    EXPECT_EQ(measuredTextHeight(font), real);
}

}  // namespace
}  // namespace quillbeck::platform
