// The crafted inputs of the tests' writers, given to the extractor: a listing lists every group or
// says why it lists none, a PNG is a real image's or a failure, and each reads about the file
// once: every directory in it once, every image once, however many entries lead there.

#include "extractor/Extraction.h"
#include "support/CraftedInputs.h"
#include "support/ObservedSources.h"
#include "support/ThumbnailTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace quillbeck {
namespace {

using namespace quillbeck::testing;
using namespace quillbeck::testing::crafted;

// What the extractor makes of `file`, and how much of it it read.
struct Extracted {
    // Holds either the output in bytes or the reason in failure; the tests below check ok() before
    // they read the bytes.
    Extraction extraction;
    // Compared with twice the size of the file, so that work repeated for each entry shows up as a
    // failed test.
    std::uint64_t bytesRead = 0;
};

// The extractor sees the file only through the counting source, which passes reads on to the bytes
// in memory. The path is a label, and the expected failures below start with it.
Extracted extractCounting(const Bytes& file, ExtractFormat format) {
    const MemoryByteSource memory(file);
    const CountingSource source(memory);
    ExtractRequest request;
    request.format = format;
    request.inputPath = "in.exe";
    Extraction extraction = extract(source, request);
    // Read once extract has returned, so the count covers the whole run, a failed one too.
    return Extracted{std::move(extraction), source.bytesRead};
}

std::string listingText(const std::vector<std::byte>& bytes) {
    // The length is passed along because the bytes carry no terminating zero.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(CraftedInputTest, ListingsListEveryGroupOrSayWhyNot) {
    // 65,535 groups of one image stay one entry below this limit, while 5,000 groups of 256 make
    // 1,280,000 and pass it, though the groups alone would not.
    const std::string tooMany =
        "in.exe: holds more icon and cursor groups than a listing takes (65536 group entries, 4 MiB of text)";
    struct Case {
        const char* name;
        Bytes file;
        // Also picks the branch below: 0 expects a failure, so a listing that succeeds without a
        // line cannot be a case here.
        std::size_t lines;  // none where the listing fails
        // A listing needs only to start with this text, but a failure must equal it whole.
        std::string firstLineOrFailure;
    };
    const std::vector<Case> cases{
        {"groups leading back to their name directory", groupsLeadingBackToTheirDirectory(65'535), 65'535,
         "0 1 language 1: malformed"},
        {"65,535 groups of one image", manyNamesOfOneGroup(65'535, 1, true), 65'535,
         "0 1 language 1033: 16x16 32-bit BMP"},
        {"65,535 groups of missing images", manyNamesOfOneGroup(65'535, 256, false), 0, tooMany},
        {"5,000 groups of missing images, 16-bit program", neManyGroupsOfMissingImages(5'000, 256), 0,
         tooMany},
        {"one offset in 16 sizes",
         oneOffsetInManySizes(
             pngOfNothingButEmptyBlocks(windowsLargestPicture(), EmptyBlock::Dynamic, kMiB / 16), 16),
         1, "0 1 language 1033: 256x256 32-bit PNG, 256x256 32-bit PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Extracted listed = extractCounting(c.file, ExtractFormat::List);
        if (c.lines == 0) {
            EXPECT_EQ(listed.extraction.failure, c.firstLineOrFailure);
            // A listing that fails part of the way must not hand over the lines it had.
            EXPECT_TRUE(listed.extraction.bytes.empty());
        } else {
            ASSERT_TRUE(listed.extraction.ok()) << listed.extraction.failure;
            const std::string text = listingText(listed.extraction.bytes);
            // Counts line ends, so the last line needs one of its own.
            EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(text, '\n')), c.lines);
            // Shows just the first line on a mismatch, as a listing here can run to 65,535 of
            // them.
            EXPECT_TRUE(text.starts_with(c.firstLineOrFailure)) << text.substr(0, text.find('\n'));
        }
        EXPECT_LE(listed.bytesRead, 2 * c.file.size());
    }
}

TEST(CraftedInputTest, ThePngIsARealImagesOrSaysWhyNot) {
    const Bytes real = solidImage(48, 48, 0xFFC02040u);
    struct Case {
        const char* name;
        Bytes file;
        std::optional<std::uint32_t> color;  // nothing where the extractor says the group is malformed
    };
    // An image that cannot be decoded does not fail its group while another one can: beside the
    // real image, the extractor passes over the crafted one and gives 0xFFC02040. The 16 sizes at
    // one offset are listed as PNGs in the test above, yet fail here, where their pixels are
    // needed.
    const std::vector<Case> cases{
        {"empty stored blocks before the pixels",
         programOfImages({largestIconAfterEmptyBlocks(EmptyBlock::Stored)}), std::nullopt},
        {"empty fixed blocks before the pixels",
         programOfImages({largestIconAfterEmptyBlocks(EmptyBlock::Fixed)}), std::nullopt},
        {"empty dynamic blocks before the pixels",
         programOfImages({largestIconAfterEmptyBlocks(EmptyBlock::Dynamic)}), std::nullopt},
        {"empty dynamic blocks before the pixels, beside a real image",
         programOfImages({largestIconAfterEmptyBlocks(EmptyBlock::Dynamic), real}), 0xFFC02040u},
        {"one offset in 16 sizes, nothing but empty blocks",
         oneOffsetInManySizes(
             pngOfNothingButEmptyBlocks(windowsLargestPicture(), EmptyBlock::Dynamic, kMiB / 16), 16),
         std::nullopt},
        {"pixel data among empty chunks", programOfImages({pngOfEmptyChunks(kMiB, true)}), std::nullopt},
        {"empty chunks before the pixel data", programOfImages({pngOfEmptyChunks(kMiB, false)}),
         std::nullopt},
        {"65,535 groups of one image", manyNamesOfOneGroup(65'535, 1, true), 0xFF2060A0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Extracted png = extractCounting(c.file, ExtractFormat::Png);
        if (c.color) {
            // Stops the test here on a failure, before pngPixels is given bytes that are no PNG.
            ASSERT_TRUE(png.extraction.ok()) << png.extraction.failure;
            EXPECT_EQ(argbAt(pngPixels(png.extraction.bytes), 0, 0), *c.color);
        } else {
            EXPECT_EQ(png.extraction.failure, "in.exe: malformed icon group");
        }
        // Holds for refused files as well: finding out that a group is malformed may not cost more
        // reading than a success.
        EXPECT_LE(png.bytesRead, 2 * c.file.size());
    }
}

}  // namespace
}  // namespace quillbeck
