#include "platform/files/ByteReader.h"

#include <array>
#include <gtest/gtest.h>
#include <limits>

namespace quillbeck::platform {
namespace {

TEST(ByteReaderTest, ReadsLittleEndianAndStopsAtTheEnd) {
    const std::array bytes{std::byte{0x01}, std::byte{0x02}, std::byte{0x03}, std::byte{0x04},
                           std::byte{0xFF}};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.u32(), 0x04030201u);
    EXPECT_FALSE(reader.u16());
    EXPECT_EQ(reader.u8(), 0xFFu);
    EXPECT_FALSE(reader.u8());
}

TEST(ByteReaderTest, SliceRefusesRangesThatWouldWrapOrOverrun) {
    const std::array<std::byte, 8> bytes{};
    EXPECT_TRUE(ByteReader::slice(bytes, 8, 0));
    EXPECT_FALSE(ByteReader::slice(bytes, 9, 0));
    EXPECT_FALSE(ByteReader::slice(bytes, 4, 5));
    EXPECT_FALSE(ByteReader::slice(bytes, 1, std::numeric_limits<std::uint64_t>::max()));
    EXPECT_FALSE(ByteReader::slice(bytes, std::numeric_limits<std::uint64_t>::max(), 2));
}

}  // namespace
}  // namespace quillbeck::platform
