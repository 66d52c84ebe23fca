/*
 * Draws icons onto small white bitmaps and checks single pixels just inside and just outside the
 * drawn area, then checks how TBitmap creates its pixels and what a failure leaves behind. Screen
 * facts and failures are replaced by scoped objects, so each replacement holds only until the end
 * of its block.
 */
#include "platform/graphics/Drawing.h"
#include "platform/graphics/ScreenFacts.h"
#include "platform/graphics/TBitmap.h"
#include "platform/system/Exceptions.h"
#include "support/Raises.h"

#include <gtest/gtest.h>

namespace quillbeck::platform {
namespace {

// Fills the whole image with one colour and one mask value, so any pixel inside stands for all.
// The caller must destroy the icon.
IconHandle makeIcon(int size, Bgra color, bool transparent) {
    return createIcon({*Bitmap::create(size, size, color), *Mask::create(size, size, transparent), false});
}

struct IconDrawCase {
    const char* name;
    Bgra color;
    bool transparent;
    Bgra expected;
};

TEST(DrawIconTest, MaskThenColourOverWhite) {
    // Colours are in the order blue, green, red, alpha. A transparent mask keeps the white and the
    // colour bits are then exclusive-ored onto it: red 255 with 200 gives 55. Where alpha is set
    // it decides instead of the mask: black at 128 leaves 255 - 128 = 127.
    const IconDrawCase cases[] = {
        {"opaque colour", {0, 0, 200, 0}, false, {0, 0, 200, 0}},
        {"transparent, colour zero", {0, 0, 0, 0}, true, kWhite},
        {"transparent with colour bits inverts", {0, 0, 200, 0}, true, {255, 255, 55, 0}},
        {"alpha blends half", {0, 0, 0, 128}, true, {127, 127, 127, 0}},
        {"alpha 255 covers", {10, 20, 30, 255}, true, {10, 20, 30, 0}},
    };
    for (const auto& c : cases) {
        // One pixel larger each way than the 32 x 32 icon, so that column and row 32 show any
        // drawing past its edge.
        auto target = *Bitmap::create(33, 33, kWhite);
        const IconHandle icon = makeIcon(32, c.color, c.transparent);
        drawIcon(target, 0, 0, icon);
        EXPECT_EQ(target.pixel(10, 10), c.expected) << c.name;
        EXPECT_EQ(target.pixel(32, 10), kWhite) << c.name << ": last column stays white";
        EXPECT_EQ(target.pixel(10, 32), kWhite) << c.name << ": last row stays white";
        destroyIcon(icon);
    }
}

TEST(DrawIconTest, DrawsAtTheSystemIconSizeWhateverTheImageSize) {
    // With a system size of 48 the 16 x 16 image is stretched over pixels 0 to 47, and 48 is the
    // first one left white.
    const ScopedScreenFacts facts(Size{48, 48}, std::nullopt);
    auto target = *Bitmap::create(49, 49, kWhite);
    const IconHandle icon = makeIcon(16, kBlack, false);
    drawIcon(target, 0, 0, icon);
    EXPECT_EQ(target.pixel(47, 47), kBlack);
    EXPECT_EQ(target.pixel(48, 47), kWhite);
    destroyIcon(icon);
}

TEST(DrawIconTest, NoIconDrawsNothing) {
    auto target = *Bitmap::create(33, 33, kWhite);
    drawIcon(target, 0, 0, kNoIcon);
    EXPECT_EQ(target, *Bitmap::create(33, 33, kWhite));
}

TEST(TBitmapTest, IsMadeWhiteOnceBothSizesAreSet) {
    TBitmap bitmap;
    bitmap.setWidth(33);
    EXPECT_EQ(bitmap.pixels(), nullptr);
    bitmap.setHeight(33);
    ASSERT_NE(bitmap.pixels(), nullptr);
    EXPECT_EQ(*bitmap.pixels(), *Bitmap::create(33, 33, kWhite));
}

TEST(TBitmapTest, FailuresRaiseTheirMessagesAndLeaveTheObjectAsItWas) {
    TBitmap bitmap;
    bitmap.setWidth(33);
    {
        // Ends with this block, so that the same setHeight(33) works below. It does so only if the
        // failed call did not keep the new height, since an unchanged height would have nothing to
        // create.
        const ScopedBitmapFailure failure;
        EXPECT_THAT([&] { bitmap.setHeight(33); },
                    testing::Raises<EOutOfResources>("システム リソースが足りません"));
    }
    EXPECT_EQ(bitmap.pixels(), nullptr);
    bitmap.setHeight(33);
    // Declared after the pixels exist, so that only the drawing fails and the bitmap can be
    // compared with an untouched white one.
    const ScopedCanvasFailure failure;
    EXPECT_THAT([&] { bitmap.canvas().drawIcon(0, 0, standardApplicationIcon()); },
                testing::Raises<EInvalidOperation>("Canvas に対する描画ができません"));
    EXPECT_EQ(*bitmap.pixels(), *Bitmap::create(33, 33, kWhite));
}

}  // namespace
}  // namespace quillbeck::platform
