/*
 * Checks that decoding from a span of bytes gives little-endian values and refuses, without
 * moving, whatever does not fit in what is left. The first tests cover integers, bare ranges and
 * positions; the later ones Sample, whose fields() overload gives the order of its members on
 * disk. Some bytes are spelled out by hand, which pins the layout itself, and some come from
 * ByteWriter, which shows that writing and reading agree. Shortened spans of the same bytes each
 * get a fresh reader, so one failure cannot influence the next.
 */
#include "platform/files/ByteReader.h"
#include "platform/files/ByteWriter.h"

#include <array>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace quillbeck::platform {
namespace {

// Adding even 1 to this wraps to 0, so a bounds check done on a 64-bit sum would let it through.
constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

TEST(ByteReaderTest, ReadsLittleEndianAndStopsAtTheEnd) {
    const std::array bytes{std::byte{0x01}, std::byte{0x02}, std::byte{0x03}, std::byte{0x04},
                           std::byte{0xFF}};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.u32(), 0x04030201u);
    // One byte is left and two are needed. The refusal must not use up that byte, since the next
    // read still expects 0xFF.
    EXPECT_FALSE(reader.u16());
    EXPECT_EQ(reader.u8(), 0xFFu);
    EXPECT_FALSE(reader.u8());
}

TEST(ByteReaderTest, SliceRefusesRangesThatWouldWrapOrOverrun) {
    const std::array<std::byte, 8> bytes{};
    // The two numbers together may reach the size but not pass it: 8 + 0 fits, while 9 + 0 and 4 +
    // 5 do not, even though the range in the second call is empty or starts at 0.
    EXPECT_TRUE(ByteReader::slice(bytes, 8, 0));
    EXPECT_FALSE(ByteReader::slice(bytes, 9, 0));
    EXPECT_FALSE(ByteReader::slice(bytes, 4, 5));
    // In 64 bits 1 + kMost is 0 and kMost + 2 is 1; both sums would seem to fit in eight bytes.
    EXPECT_FALSE(ByteReader::slice(bytes, 1, kMost));
    EXPECT_FALSE(ByteReader::slice(bytes, kMost, 2));
}

TEST(ByteReaderTest, SeekAndSkipStayInsideTheBytes) {
    enum class Move { Seek, Skip };
    // In the rows that fail, positionAfter equals start: a refused move leaves the reader where it
    // was.
    struct Case {
        const char* name;
        std::size_t start;
        Move move;
        std::uint64_t amount;
        bool succeeds;
        std::size_t positionAfter;
    };
    // Eight bytes: positions 0 to 8 are valid, 8 being the end.
    const Case cases[] = {
        {"seek to the start", 5, Move::Seek, 0, true, 0},
        {"seek to the end", 0, Move::Seek, 8, true, 8},
        {"seek one past the end", 3, Move::Seek, 9, false, 3},
        {"seek to the largest offset", 3, Move::Seek, kMost, false, 3},
        {"skip nothing at the end", 8, Move::Skip, 0, true, 8},
        {"skip to the end", 3, Move::Skip, 5, true, 8},
        {"skip one past the end", 3, Move::Skip, 6, false, 3},
        {"skip one at the end", 8, Move::Skip, 1, false, 8},
        // Added to the position, these would wrap around to 2 and 0.
        {"skip a count that wraps to before the position", 4, Move::Skip, kMost - 1, false, 4},
        {"skip a count that wraps to the start", 1, Move::Skip, kMost, false, 1},
        {"skip the largest count from the start", 0, Move::Skip, kMost, false, 0},
    };
    const std::array<std::byte, 8> bytes{};
    for (const Case& c : cases) {
        ByteReader reader(bytes);
        ASSERT_TRUE(reader.seek(c.start)) << c.name;
        const bool moved = c.move == Move::Seek ? reader.seek(c.amount) : reader.skip(c.amount);
        EXPECT_EQ(moved, c.succeeds) << c.name;
        EXPECT_EQ(reader.position(), c.positionAfter) << c.name;
        EXPECT_EQ(reader.remaining(), bytes.size() - c.positionAfter) << c.name;
    }
}

// In memory the compiler normally pads this to 12 bytes to align offset; on disk there is no
// padding.
struct Sample {
    std::uint8_t tag = 0;
    std::uint8_t name[3] = {};
    std::int32_t offset = 0;
    std::uint16_t count = 0;
};
// The order of the visits is the order on disk. A member left out here would be neither read nor
// written.
template <typename Visit>
constexpr void fields(Sample& s, Visit&& visit) {
    visit(s.tag);
    visit(s.name);
    visit(s.offset);
    visit(s.count);
}
// 1 + 3 + 4 + 2 bytes.
static_assert(diskSizeOf<Sample>() == 10);

TEST(ByteReaderTest, AStructureIsReadWholeOrNotAtAll) {
    // In order: tag, three bytes of name, offset as FE FF FF FF, which is -2, and count as 34 12.
    // The final 0x99 belongs to no field and shows that reading stops at 10.
    const std::vector<std::byte> bytes{std::byte{0x07}, std::byte{'a'},  std::byte{'b'},  std::byte{'c'},
                                       std::byte{0xFE}, std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF},
                                       std::byte{0x34}, std::byte{0x12}, std::byte{0x99}};
    ByteReader reader(bytes);
    const auto sample = reader.read<Sample>();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->tag, 7);
    EXPECT_EQ(sample->name[2], 'c');
    EXPECT_EQ(sample->offset, -2);
    EXPECT_EQ(sample->count, 0x1234);
    EXPECT_EQ(reader.position(), 10u);

    // At length 9 just the high byte of count is missing, and the fields that did fit must still
    // not be consumed.
    for (std::size_t length = 0; length < 10; ++length) {
        ByteReader shorter(std::span<const std::byte>(bytes).first(length));
        EXPECT_FALSE(shorter.read<Sample>()) << length << " bytes";
        EXPECT_EQ(shorter.position(), 0u) << "a failed read moves nothing, " << length << " bytes";
    }
}

TEST(ByteReaderTest, AWrittenStructureReadsBackTheSame) {
    std::vector<std::byte> out;
    ByteWriter writer(out);
    // The offset is negative and too large for 16 bits, and 65535 would come back as -1 from a
    // signed count.
    writer.write(Sample{.tag = 1, .name = {'x', 'y', 'z'}, .offset = -100000, .count = 65535});
    ASSERT_EQ(out.size(), diskSizeOf<Sample>());
    const auto back = ByteReader(out).read<Sample>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->tag, 1);
    EXPECT_EQ(back->name[0], 'x');
    EXPECT_EQ(back->offset, -100000);
    EXPECT_EQ(back->count, 65535);
}

TEST(ByteReaderTest, AnArrayIsReadWholeOrNotAtAll) {
    std::vector<std::byte> out;
    ByteWriter writer(out);
    // Distinct counts show that the last element was decoded from its own place, bytes 20 to 29,
    // and not from the first one's.
    for (std::uint16_t count = 1; count <= 3; ++count) {
        writer.write(Sample{.tag = 0, .name = {}, .offset = 0, .count = count});
    }
    ByteReader reader(out);
    const auto samples = reader.readArray<Sample>(3);
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 3u);
    EXPECT_EQ(samples->back().count, 3);
    EXPECT_EQ(reader.position(), out.size());
    const auto none = reader.readArray<Sample>(0);
    ASSERT_TRUE(none) << "none asked for, none left";
    EXPECT_TRUE(none->empty());

    // Lengths 10 and 20 hold one and two whole elements; even then no partial array is given.
    for (std::size_t length = 0; length < out.size(); ++length) {
        ByteReader shorter(std::span<const std::byte>(out).first(length));
        EXPECT_FALSE(shorter.readArray<Sample>(3)) << length << " bytes";
        EXPECT_EQ(shorter.position(), 0u) << "a failed read moves nothing, " << length << " bytes";
    }
    // A count no bytes could hold is refused before anything is allocated for it.
    EXPECT_FALSE(ByteReader(out).readArray<Sample>(kMost));
    // kMost / 2 + 1 is 2^63, and twice that wraps to 0, so a check on the product in bytes would
    // pass.
    EXPECT_FALSE(ByteReader(out).readArray<std::uint16_t>(kMost / 2 + 1));
}

}  // namespace
}  // namespace quillbeck::platform
