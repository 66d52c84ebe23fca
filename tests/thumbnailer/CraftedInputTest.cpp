// The crafted inputs of the tests' writers: each gives the image a real icon among its entries
// gives, or says why there is none, and reading it costs about what its size does.

#include "icons/ProgramThumbnail.h"
#include "support/CraftedInputs.h"
#include "support/ObservedSources.h"
#include "support/ThumbnailTestSupport.h"

#include <gtest/gtest.h>
#include <new>
#include <optional>

namespace quillbeck {
namespace {

using namespace quillbeck::testing;
using namespace quillbeck::testing::crafted;

// One crafted file, and what its thumbnail is: the colour of its every pixel, or the failure.
struct CraftedCase {
    // Shown with the size in the trace of a failing check, so it must tell the cases apart.
    const char* name;
    Bytes file;
    // Unset means that no thumbnail is expected. A set value is 0xAARRGGBB, and 0x00000000 is a
    // set value too: an image that is transparent throughout, not a missing one.
    std::optional<std::uint32_t> color;
    // Compared in every case. Cases with a colour leave it out, so for them None is required as
    // well as the right pixels.
    GroupFailure failure = GroupFailure::None;
};

// The table is built on the first call and handed out by reference, so the large crafted files are
// made once and serve both sizes the test asks for.
const std::vector<CraftedCase>& craftedCases() {
    static const std::vector<CraftedCase> cases = [] {
        // 16,777,215 is 2^24 - 1. Alone in a program this picture must end in OutOfResources,
        // although it is only one pixel wide.
        const Bytes tall = pngPicture({.width = 1, .height = 16'777'215, .sample = std::byte{0}});
        // As many pixels as the tall one, with the long side across, so that width and height are
        // each put to the test.
        const Bytes wide = pngPicture({.width = 16'777'215, .height = 1, .sample = std::byte{0}});
        // The image that must win wherever a case sets it beside unusable ones. Its colour shows
        // that it was the one chosen: between the tall and the wide picture, neither the one
        // before it nor the one after it may spoil the result.
        const Bytes real = solidImage(48, 48, 0xFFC02040u);
        return std::vector<CraftedCase>{
            {"many entries, one image", manyEntriesToOneImage(20'000, largestGreyPng(0x60)), 0xFF606060u},
            {"many entries, one image, 16-bit program", neManyEntriesToOneImage(80, largestGreyPng(0x60)),
             0xFF606060u},
            {"group over a large directory", groupOverLargeDirectory(65'535, 20'000), 0xFF2060A0u},
            {"1 x 16,777,215", programOfImages({tall}), std::nullopt, GroupFailure::OutOfResources},
            {"16,777,215 x 1", programOfImages({wide}), std::nullopt, GroupFailure::OutOfResources},
            {"too long, beside a real image", programOfImages({tall, real, wide}), 0xFFC02040u},
            {"16-bit samples",
             programOfImages({pngPicture({.width = 1024,
                                          .height = 1024,
                                          .bitDepth = 16,
                                          .colorType = kRgba,
                                          .sample = std::byte{0x40}})}),
             0x40404040u},
            {"compressed text chunks", programOfImages({pngWithTextChunks(kMiB / 4)}), 0xC0C0C0C0u},
            {"transparent images that each hope to win", programOfImages(hopefulImages(kMiB / 4)),
             0x00000000u},
            {"bitmaps without alpha that each hope to win", programOfImages(hopefulBitmaps(20)), 0xFF102030u},
            {"empty stored blocks before the pixels",
             programOfImages({largestIconAfterEmptyBlocks(EmptyBlock::Stored)}), std::nullopt,
             GroupFailure::Malformed},
            {"empty fixed blocks before the pixels",
             programOfImages({largestIconAfterEmptyBlocks(EmptyBlock::Fixed)}), std::nullopt,
             GroupFailure::Malformed},
            {"empty dynamic blocks before the pixels",
             programOfImages({largestIconAfterEmptyBlocks(EmptyBlock::Dynamic)}), std::nullopt,
             GroupFailure::Malformed},
            {"empty dynamic blocks before the pixels, beside a real image",
             programOfImages({largestIconAfterEmptyBlocks(EmptyBlock::Dynamic), real}), 0xFFC02040u},
            {"one offset in 16 sizes, nothing but empty blocks",
             oneOffsetInManySizes(
                 pngOfNothingButEmptyBlocks(windowsLargestPicture(), EmptyBlock::Dynamic, kMiB / 16), 16),
             std::nullopt, GroupFailure::Malformed},
            {"pixel data among empty chunks", programOfImages({pngOfEmptyChunks(kMiB, true)}), std::nullopt,
             GroupFailure::Malformed},
            {"empty chunks before the pixel data", programOfImages({pngOfEmptyChunks(kMiB, false)}),
             std::nullopt, GroupFailure::Malformed},
            {"groups leading back to their name directory", groupsLeadingBackToTheirDirectory(65'535),
             std::nullopt, GroupFailure::NoIconGroup},
            {"65,535 groups of one image", manyNamesOfOneGroup(65'535, 1, true), 0xFF2060A0u},
            {"65,535 groups of missing images", manyNamesOfOneGroup(65'535, 256, false), std::nullopt,
             GroupFailure::Malformed},
            {"5,000 groups of missing images, 16-bit program", neManyGroupsOfMissingImages(5'000, 256),
             std::nullopt, GroupFailure::Malformed},
        };
    }();
    return cases;
}

TEST(CraftedInputTest, EachGivesARealIconsImageOrSaysWhyNot) {
    // Each file is tried at both sizes, since the size asked for may change which image is
    // preferred and how far it is scaled. The expected colour is the same at both.
    for (const int size : {128, 1024}) {
        for (const CraftedCase& c : craftedCases()) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size));
            const MemoryByteSource file(c.file);
            // Made anew for each case and size, so the count of bytes read covers a single
            // thumbnail.
            const CountingSource source(file);
            const ProgramThumbnail thumbnail = programThumbnail(source, size);
            EXPECT_EQ(thumbnail.failure, c.failure);
            // Asks whether a colour was given, not whether it is other than zero: the transparent
            // case, 0x00000000, takes this branch.
            if (c.color) {
                // Ends the whole test on failure, later cases included, because the lines below
                // decode the PNG and need one to be there.
                ASSERT_TRUE(thumbnail.ok());
                const QImage image = pngPixels(thumbnail.png);
                // Two opposite corners stand for the whole picture, which is expected to be of one
                // colour.
                EXPECT_EQ(argbAt(image, 0, 0), *c.color);
                EXPECT_EQ(argbAt(image, image.width() - 1, image.height() - 1), *c.color);
            } else {
                EXPECT_TRUE(thumbnail.png.empty());
            }
            // Every directory read once and every image at most once, a bounded number of them:
            // never the file many times over.
            EXPECT_LE(source.bytesRead, 2 * c.file.size());
        }
    }
}

// Moves the point of failure through the whole run: the source gives out after 0 reads, then after
// 1, then 2, until a run succeeds. Each step before that must report OutOfResources.
TEST(CraftedInputTest, RunningOutOfMemoryIsAFailureNotAnAbort) {
    const Bytes file = programWithIcons({solidGroupImage(32, 32, 0xFF0000FFu)});
    int failures = 0;
    // The loop has no bound of its own. It ends because a thumbnail of this small file takes a
    // limited number of reads, so some count is enough for all of them.
    for (int readsBefore = 0;; ++readsBefore) {
        const ProgramThumbnail thumbnail = programThumbnail(ExhaustedSource(file, readsBefore), 32);
        if (thumbnail.ok()) {
            break;  // every read the thumbnail makes went through
        }
        EXPECT_EQ(thumbnail.failure, GroupFailure::OutOfResources) << "after " << readsBefore << " reads";
        ++failures;
    }
    // Keeps the test from passing on nothing. Had the first run succeeded, the loop would have
    // checked no failure at all. The count equals the reads that were needed: success at
    // readsBefore 5 means failures after 0 to 4 reads, which is 5.
    EXPECT_GT(failures, 3);
}

}  // namespace
}  // namespace quillbeck
