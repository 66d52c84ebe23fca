/*
 * Checks how an icon is drawn into a white work bitmap and enlarged from there into the 70 x 70
 * preview. The fixture holds the system icon size at 32 and owns the preview; draw() makes a new
 * work bitmap each time, and picture() reads the result. The tests destroy the icons they create.
 */
#include "main_window/PreviewRendering.h"
#include "platform/forms/TImage.h"
#include "platform/graphics/ScreenFacts.h"
#include "platform/system/Exceptions.h"

#include <QImage>
#include <gtest/gtest.h>

namespace quillbeck {
namespace {

using platform::Bgra;
using platform::Bitmap;
using platform::IconHandle;
using platform::kWhite;
using platform::Mask;

// The fields run blue, green, red, alpha, so the 255 in third place is red.
constexpr Bgra kRed{0, 0, 255, 0};
constexpr Bgra kBlue{255, 0, 0, 0};

IconHandle solidIcon(int size, Bgra color) {
    return platform::createIcon({*Bitmap::create(size, size, color), *Mask::create(size, size), false});
}

class PreviewRenderingTest : public ::testing::Test {
protected:
    PreviewRenderingTest() { preview_.setGeometry(24, 340, 70, 70); }

    // One selection's drawing: a work bitmap one pixel larger than the icon size, all white.
    void draw(IconHandle icon) {
        const platform::Size size = platform::systemIconSize();
        TBitmap work;
        work.setWidth(size.width + 1);
        work.setHeight(size.height + 1);
        drawIntoPreview(work, icon, preview_);
    }

    // Needs an earlier successful drawing, since it reaches through the preview's bitmap.
    const Bitmap& picture() { return *preview_.picture().bitmap()->pixels(); }

    // Declared before the preview, so the screen facts are in force before it is made and until it
    // is gone.
    platform::ScopedScreenFacts screen_{platform::Size{32, 32}, 32};
    TImage preview_;
};

TEST_F(PreviewRenderingTest, EnlargesTheIconWithWhiteEdges) {
    const IconHandle icon = solidIcon(32, kRed);
    draw(icon);
    const Bitmap& pixels = picture();
    ASSERT_EQ(pixels.width(), 70);
    ASSERT_EQ(pixels.height(), 70);
    for (int i = 0; i < 70; ++i) {
        EXPECT_EQ(pixels.pixel(i, 0), kWhite) << "row 0, column " << i;
        EXPECT_EQ(pixels.pixel(0, i), kWhite) << "column 0, row " << i;
    }
    // 33 source columns into 69: the white last source column takes the last two.
    for (int i = 1; i < 70; ++i) {
        EXPECT_EQ(pixels.pixel(i, 30), i < 68 ? kRed : kWhite) << "column " << i;
        EXPECT_EQ(pixels.pixel(30, i), i < 68 ? kRed : kWhite) << "row " << i;
    }
    platform::destroyIcon(icon);
}

TEST_F(PreviewRenderingTest, NearestNeighbourBlocksRepeatWholeColumns) {
    auto color = *Bitmap::create(32, 32, kWhite);
    for (int y = 0; y < 32; ++y) {
        color.setPixel(5, y, kBlue);  // source column 5 is used three times
        color.setPixel(6, y, kRed);   // source column 6 twice
    }
    const IconHandle icon = platform::createIcon({color, *Mask::create(32, 32), false});
    draw(icon);
    // Source column 5 covers 5 * 69/33 = 10.45 to 12.55 of the 69 columns and holds the centres
    // 10.5, 11.5 and 12.5: three. Column 6 reaches to 14.64 and holds 13.5 and 14.5: two.
    int blue = 0;
    int red = 0;
    for (int x = 0; x < 70; ++x) {
        blue += picture().pixel(x, 40) == kBlue;
        red += picture().pixel(x, 40) == kRed;
    }
    EXPECT_EQ(blue, 3);
    EXPECT_EQ(red, 2);
    platform::destroyIcon(icon);
}

TEST_F(PreviewRenderingTest, ALaterDrawingLeavesNoPixelOfAnEarlierOne) {
    const IconHandle red = solidIcon(32, kRed);
    draw(red);
    // Without an icon the work bitmap stays white, so any red left would come from the earlier
    // drawing.
    draw(platform::kNoIcon);
    EXPECT_EQ(picture(), *Bitmap::create(70, 70, kWhite));
    platform::destroyIcon(red);
}

TEST_F(PreviewRenderingTest, AtAnIconSizeOf48TheWorkBitmapIs49) {
    // Takes the place of the fixture's 32 x 32 for this test. The 16 pixel icon must be stretched
    // to 48, or column 68 would be white.
    const platform::ScopedScreenFacts larger(platform::Size{48, 48}, std::nullopt);
    const IconHandle icon = solidIcon(16, kRed);
    draw(icon);
    // 49 into 69: the white last source column takes only the last destination column.
    EXPECT_EQ(picture().pixel(68, 30), kRed);
    EXPECT_EQ(picture().pixel(69, 30), kWhite);
    platform::destroyIcon(icon);
}

TEST_F(PreviewRenderingTest, AFailedFirstDrawingLeavesNoPictureAndTheNextOneMakesIt) {
    const IconHandle icon = solidIcon(32, kRed);
    TBitmap work;
    // Sized before the failure is switched on, so that making the work bitmap is not what fails.
    work.setWidth(33);
    work.setHeight(33);
    {
        // No icon to draw, so the one bitmap asked for is the preview picture itself.
        const platform::ScopedBitmapFailure failure;
        EXPECT_THROW(drawIntoPreview(work, platform::kNoIcon, preview_), EOutOfResources);
    }
    EXPECT_TRUE(preview_.picture().empty());
    draw(icon);
    EXPECT_EQ(picture().pixel(1, 1), kRed);
    platform::destroyIcon(icon);
}

TEST_F(PreviewRenderingTest, TheControlPaintsThePicturePixelForPixel) {
    const IconHandle icon = solidIcon(32, kRed);
    draw(icon);
    // grab() paints the control into a pixmap without a window on the screen.
    const QImage shown = preview_.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(70, 70));
    EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 255, 255));
    // kRed has alpha 0 and must still be painted opaque.
    EXPECT_EQ(shown.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(67, 67), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(68, 67), qRgb(255, 255, 255));
    platform::destroyIcon(icon);
}

}  // namespace
}  // namespace quillbeck
