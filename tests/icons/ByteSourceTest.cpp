#include "icons/ByteSource.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace quillbeck {
namespace {

using testing::TempDir;

// A file source serves small ranges from the block it read last: every range must still be
// the file's own bytes, wherever it lies against the block's edges, and nothing past the end.
TEST(FileByteSourceTest, EveryRangeHoldsTheFilesBytesWhereverItLiesAgainstTheBlock) {
    constexpr std::size_t kFileBytes = 3 * FileByteSource::kBlockBytes + 123;
    std::string contents(kFileBytes, '\0');
    for (std::size_t i = 0; i < contents.size(); ++i) {
        contents[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    }
    const TempDir tree;
    const auto path = tree.writeFile("data.bin", contents);
    const auto source = FileByteSource::open(path.native());
    ASSERT_TRUE(source.has_value());
    ASSERT_EQ(source->size(), kFileBytes);

    constexpr std::size_t kBlock = FileByteSource::kBlockBytes;
    struct Case {
        const char* name;
        std::uint64_t offset;
        std::size_t count;
        bool inside;
    };
    const Case cases[] = {
        {"the start", 0, 16, true},
        {"inside the block just read", 100, 16, true},
        {"ending at the block's last byte", kBlock - 8, 8, true},
        {"crossing the block's end", kBlock - 8, 16, true},
        {"back before the block", 4, 4, true},
        {"nothing", 50, 0, true},
        {"a block's worth at once", 10, kBlock, true},
        {"the last byte", kFileBytes - 1, 1, true},
        {"the file's tail, shorter than a block", kFileBytes - 50, 50, true},
        {"one byte past the end", kFileBytes - 50, 51, false},
        {"beyond the end", kFileBytes + 1, 1, false},
    };
    for (const Case& c : cases) {
        const auto bytes = source->read(c.offset, c.count);
        ASSERT_EQ(bytes.has_value(), c.inside) << c.name;
        if (bytes) {
            const std::string got(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            EXPECT_EQ(got, contents.substr(c.offset, c.count)) << c.name;
        }
    }
}

// A program's resource tree sends its reader back and forth between places far apart, and
// backwards through a directory: each range is still the file's own, whichever blocks are kept,
// and a file that has shrunk since it was opened gives nothing past its new end.
TEST(FileByteSourceTest, RangesBackAndForthAcrossMoreBlocksThanAreKept) {
    constexpr std::size_t kBlock = FileByteSource::kBlockBytes;
    constexpr std::size_t kBlocks = 3 * FileByteSource::kBlocksKept;
    std::string contents(kBlocks * kBlock + 77, '\0');
    for (std::size_t i = 0; i < contents.size(); ++i) {
        contents[i] = static_cast<char>((i * 37 + i / 4093) & 0xFF);
    }
    const TempDir tree;
    const auto path = tree.writeFile("program.dll", contents);
    const auto source = FileByteSource::open(path.native());
    ASSERT_TRUE(source.has_value());
    const auto expectFilesBytes = [&](std::uint64_t offset, std::size_t count) {
        const auto bytes = source->read(offset, count);
        ASSERT_TRUE(bytes) << offset;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                  contents.substr(offset, count))
            << offset;
    };
    for (std::size_t step = 0; step < 3 * kBlocks; ++step) {
        const std::uint64_t near = (kBlock / 2) + (3 * kBlocks - step) * 24;         // backwards
        const std::uint64_t far = ((step * 5) % kBlocks) * kBlock + (step % 7) * 9;  // every block
        expectFilesBytes(near, 16);
        expectFilesBytes(far, 40);
    }
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(2 * kBlock)), 0);
    EXPECT_FALSE(source->read(5 * kBlock + 3, 8)) << "a block not kept, past the new end";
    expectFilesBytes(kBlock + 5, 8);
}

}  // namespace
}  // namespace quillbeck
