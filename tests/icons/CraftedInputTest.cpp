// The window's two ways to an icon, given crafted files: the program file's icon (the shell's
// call) and the icon file's (the icon object). Each gives an icon, or fails as the window
// reports it, after reading about what the file holds.

#include "icons/IconEntryChoice.h"
#include "icons/IconFileReader.h"
#include "icons/IconImageDecoder.h"
#include "icons/ProgramIconExtractor.h"
#include "icons/TIcon.h"
#include "platform/system/Exceptions.h"
#include "platform/text/Messages.h"
#include "support/CraftedInputs.h"
#include "support/ObservedSources.h"
#include "support/Raises.h"

#include <gtest/gtest.h>
#include <new>

namespace quillbeck {
namespace {

using platform::IconHandle;
using platform::kNoIcon;
using platform::ScopedScreenFacts;
using platform::Size;
using namespace quillbeck::testing;
using namespace quillbeck::testing::crafted;

// GoogleTest builds a new fixture for each test, so the screen facts are set before each test body
// and dropped after it; no test sees another's.
class CraftedInputTest : public ::testing::Test {
protected:
    // A 32 x 32 size at depth 32, the same values the entry choice test passes by hand.
    ScopedScreenFacts screen_{Size{32, 32}, 32};
};

// The colour at the icon's top left corner, 0xAARRGGBB; nothing without an icon.
std::optional<std::uint32_t> iconColor(IconHandle icon) {
    // A handle without an image becomes an empty optional, so the tables below can compare "no
    // icon" and a colour with one EXPECT_EQ.
    const platform::IconImage* image = platform::iconImage(icon);
    if (image == nullptr) {
        return std::nullopt;
    }
    const platform::Bgra pixel = image->color.pixel(0, 0);
    // Alpha is widened to unsigned before the shift, since 0xFF moved up 24 bits would reach the
    // sign bit of an int. Example: a=0xFF, r=0x20, g=0x60, b=0xA0 gives 0xFF2060A0.
    return std::uint32_t{pixel.a} << 24 | std::uint32_t{pixel.r} << 16 | std::uint32_t{pixel.g} << 8 |
           pixel.b;
}

// Built on the first call and then shared by reference, so the tests that use it pay for the long
// picture once and can keep its address.
const Bytes& tallPng() {
    static const Bytes png = pngPicture({.width = 1, .height = 16'777'215, .sample = std::byte{0}});
    return png;
}
const Bytes& widePng() {
    static const Bytes png = pngPicture({.width = 16'777'215, .height = 1, .sample = std::byte{0}});
    return png;
}
const Bytes& sixteenBitPng() {
    // Four 16-bit channels make 8 bytes a pixel, so the rows hold about 8 MiB before compression.
    // Every sample is 0x4040, which comes down to 0x40 in 8 bits: hence the 0x40404040 expected
    // below.
    static const Bytes png = pngPicture(
        {.width = 1024, .height = 1024, .bitDepth = 16, .colorType = kRgba, .sample = std::byte{0x40}});
    return png;
}

TEST_F(CraftedInputTest, ProgramFilesGiveTheirIconOrNone) {
    struct Case {
        const char* name;
        Bytes file;
        // Empty means that no icon at all may come back, not that its colour is left unchecked.
        std::optional<std::uint32_t> color;
    };
    // Rows with a colour show that odd but affordable files still work: many entries sharing an
    // image, 16-bit samples, text chunks. Rows without one must end in no icon, and none may
    // throw, since nothing here catches an exception.
    const std::vector<Case> cases{
        {"many entries, one image", manyEntriesToOneImage(20'000, largestGreyPng(0x60)), 0xFF606060u},
        {"many entries, one image, 16-bit program", neManyEntriesToOneImage(80, largestGreyPng(0x60)),
         0xFF606060u},
        {"group over a large directory", groupOverLargeDirectory(65'535, 20'000), 0xFF2060A0u},
        {"1 x 16,777,215", programOfImages({tallPng()}), std::nullopt},
        {"16,777,215 x 1", programOfImages({widePng()}), std::nullopt},
        {"16-bit samples", programOfImages({sixteenBitPng()}), 0x40404040u},
        {"compressed text chunks", programOfImages({pngWithTextChunks(kMiB / 4)}), 0xC0C0C0C0u},
        {"empty stored blocks before the pixels",
         programOfImages({largestIconAfterEmptyBlocks(EmptyBlock::Stored)}), std::nullopt},
        {"empty fixed blocks before the pixels",
         programOfImages({largestIconAfterEmptyBlocks(EmptyBlock::Fixed)}), std::nullopt},
        {"empty dynamic blocks before the pixels",
         programOfImages({largestIconAfterEmptyBlocks(EmptyBlock::Dynamic)}), std::nullopt},
        {"one offset in 16 sizes, nothing but empty blocks",
         oneOffsetInManySizes(
             pngOfNothingButEmptyBlocks(windowsLargestPicture(), EmptyBlock::Dynamic, kMiB / 16), 16),
         std::nullopt},
        {"pixel data among empty chunks", programOfImages({pngOfEmptyChunks(kMiB, true)}), std::nullopt},
        {"empty chunks before the pixel data", programOfImages({pngOfEmptyChunks(kMiB, false)}),
         std::nullopt},
        {"groups leading back to their name directory", groupsLeadingBackToTheirDirectory(65'535),
         std::nullopt},
        {"65,535 groups of one image", manyNamesOfOneGroup(65'535, 1, true), 0xFF2060A0u},
        {"65,535 groups of missing images", manyNamesOfOneGroup(65'535, 256, false), std::nullopt},
        {"5,000 groups of missing images, 16-bit program", neManyGroupsOfMissingImages(5'000, 256),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is a temporary that is gone after this statement, so the colour below is read
        // from an icon that has outlived it.
        const IconHandle icon = extractProgramIcon(MemoryByteSource(c.file));
        // EXPECT rather than ASSERT: after a mismatch the icon is still destroyed and the
        // remaining cases still run.
        EXPECT_EQ(iconColor(icon), c.color);
        platform::destroyIcon(icon);
    }
}

TEST_F(CraftedInputTest, IconFilesGiveTheirIconOrReportTheImageTooLarge) {
    const std::string tooLarge = messages::localText(messages::kOutOfResources);
    // Pointers to the shared pictures keep the loop's list from copying them.
    for (const Bytes* image : {&tallPng(), &widePng()}) {
        TIcon icon;
        // Loading has to succeed, as it stands outside the matcher; the error is expected only
        // when the handle is asked for. The same pictures in a program file give no icon and no
        // exception.
        icon.loadFromBytes(iconFileOfImages({*image}));
        EXPECT_THAT([&] { icon.handle(); }, Raises<EOutOfResources>(tooLarge));
    }
    struct Case {
        const char* name;
        Bytes image;
        std::uint32_t color;
    };
    for (const Case& c : {Case{"16-bit samples", sixteenBitPng(), 0x40404040u},
                          Case{"compressed text chunks", pngWithTextChunks(kMiB / 4), 0xC0C0C0C0u}}) {
        SCOPED_TRACE(c.name);
        TIcon icon;
        icon.loadFromBytes(iconFileOfImages({c.image}));
        // The same colours as in the program file table: both ways to an icon must agree on these
        // pictures.
        EXPECT_EQ(iconColor(icon.handle()), c.color);
    }
}

// An image whose pixel data would cost more than its pixels can need is not decoded: the icon
// file's icon is invalid, as it is where the data is damaged.
TEST_F(CraftedInputTest, IconFilesOfImagesCostingMoreThanTheirPixelsAreInvalid) {
    // A different error from the one for the 16,777,215-pixel pictures: those raise
    // EOutOfResources, these EInvalidGraphic, so both the type and the text are checked.
    const std::string invalid = messages::localText(messages::kInvalidIcon);
    struct Case {
        const char* name;
        Bytes image;
    };
    for (const Case& c : {Case{"empty stored blocks", largestIconAfterEmptyBlocks(EmptyBlock::Stored)},
                          Case{"empty fixed blocks", largestIconAfterEmptyBlocks(EmptyBlock::Fixed)},
                          Case{"empty dynamic blocks", largestIconAfterEmptyBlocks(EmptyBlock::Dynamic)},
                          Case{"empty chunks", pngOfEmptyChunks(kMiB, true)}}) {
        SCOPED_TRACE(c.name);
        TIcon icon;
        icon.loadFromBytes(iconFileOfImages({c.image}));
        EXPECT_THAT([&] { icon.handle(); }, Raises<EInvalidGraphic>(invalid));
    }
}

// Pixel data whose chunks' headers alone show it beyond what its rows can need is refused before
// the image is read whole; an image within its bounds is read and decoded.
TEST_F(CraftedInputTest, ImagesBeyondTheirBoundsAreRefusedBeforeTheyAreRead) {
    struct Case {
        const char* name;
        Bytes image;
        std::optional<std::uint32_t> color;  // nothing where the image is malformed
    };
    for (const Case& c :
         {Case{"nothing but empty blocks",
               pngOfNothingButEmptyBlocks(windowsLargestPicture(), EmptyBlock::Dynamic, kMiB), std::nullopt},
          Case{"pixel data among empty chunks", pngOfEmptyChunks(kMiB, true), std::nullopt},
          Case{"empty chunks before the pixel data", pngOfEmptyChunks(kMiB, false), std::nullopt},
          Case{"compressed text chunks", pngWithTextChunks(kMiB / 4), 0xC0C0C0C0u}}) {
        SCOPED_TRACE(c.name);
        const MemoryByteSource memory(c.image);
        // Counts the bytes the decoder asks for, which is how the test tells an early refusal from
        // one made after reading the whole image.
        const CountingSource source(memory);
        const DecodedImage decoded =
            decodeIconImageAt(source, 0, c.image.size(), Size{0, 0}, kProgramFileRules);
        if (c.color) {
            // ASSERT, because the pixel checked next exists only in a decoded image.
            ASSERT_TRUE(decoded.ok());
            EXPECT_EQ(decoded.image.color.pixel(0, 0), (platform::Bgra{0xC0, 0xC0, 0xC0, 0xC0}));
        } else {
            EXPECT_EQ(decoded.failure, DecodeFailure::Malformed);
            // Strictly less than the image's size: a decoder that first read everything and then
            // refused would fail here.
            EXPECT_LT(source.bytesRead, c.image.size());
        }
    }
}

// Of a directory that states more entries than any icon holds, only the first ones are
// candidates: the exact fit placed after them is not chosen.
TEST_F(CraftedInputTest, OnlyTheFirstEntriesOfALongDirectoryAreCandidates) {
    // One entry too many: the valid indexes run from 0 to kMostIconEntries, and the exact 32 x 32
    // fit goes into that last one, just outside the candidates.
    std::vector<GroupIconEntry> groupEntries(kMostIconEntries + 1, GroupIconEntry{.width = 16, .height = 16});
    groupEntries.back() = GroupIconEntry{.width = 32, .height = 32};
    // With the fit out of reach the candidates are all equal 16 x 16 entries, and the group's
    // choice keeps the first of them.
    EXPECT_EQ(chooseGroupIconEntry(groupEntries, Size{32, 32}, 32), 0u);
    // Moved down one place, the fit becomes the last candidate and must win, which pins the limit
    // from both sides.
    groupEntries[kMostIconEntries - 1] = groupEntries.back();
    EXPECT_EQ(chooseGroupIconEntry(groupEntries, Size{32, 32}, 32), kMostIconEntries - 1);

    std::vector<GroupIconEntry> fileEntries(kMostIconEntries + 1, GroupIconEntry{.width = 16, .height = 16});
    fileEntries.back() = GroupIconEntry{.width = 32, .height = 32};
    // The icon file's choice settles ties the other way from the group's, so the result here is
    // the last candidate's index and not 0.
    EXPECT_EQ(chooseIconEntry(fileEntries, Size{32, 32}, kManyColors), kMostIconEntries - 1)
        << "the last of the equal candidates";
    // This expects the same index as the tie above, but now because the entry there fits exactly.
    fileEntries[kMostIconEntries - 1] = fileEntries.back();
    EXPECT_EQ(chooseIconEntry(fileEntries, Size{32, 32}, kManyColors), kMostIconEntries - 1);
}

TEST_F(CraftedInputTest, RunningOutOfMemoryGivesNoIconAndRaisesNothing) {
    // The file must be one that gives an icon, since the loop below ends only when it gets one.
    const Bytes file = programOfImages({solidImage(32, 32, 0xFF0000FFu)});
    int failures = 0;
    // Each round lets one more read through before the source fails, so the failure strikes at
    // every read of the extraction in turn.
    for (int readsBefore = 0;; ++readsBefore) {
        // Set before the call, so that if an exception does escape, the round counts as a failure
        // and the loop goes on.
        IconHandle icon = kNoIcon;
        EXPECT_NO_THROW(icon = extractProgramIcon(ExhaustedSource(file, readsBefore)));
        if (icon != kNoIcon) {
            platform::destroyIcon(icon);
            break;  // every read the icon needs went through
        }
        ++failures;
    }
    // The count equals the number of reads needed: success at readsBefore = 5 follows failures at
    // 0 to 4, which is 5. More than 3 proves the failure was tried at several stages and not just
    // at the first read.
    EXPECT_GT(failures, 3);
}

}  // namespace
}  // namespace quillbeck
