/*
 * Picks the fields of a PNG's first chunk out of fixed byte positions, without decoding any image
 * data. Only input that is too short gives nothing; a wrong chunk name is recorded in the result
 * for the caller to judge.
 */
#include "platform/graphics/PngHeader.h"

#include <algorithm>
#include <string_view>

namespace quillbeck::platform {

namespace {
// The 8-byte signature and the chunk's 4-byte length come before the name. The interlace byte is
// at 28, past the compression and filter bytes at 26 and 27.
constexpr std::size_t kNameAt = 12;
constexpr std::size_t kWidthAt = 16;
constexpr std::size_t kHeightAt = kWidthAt + 4;
constexpr std::size_t kBitDepthAt = kHeightAt + 4;
constexpr std::size_t kColorTypeAt = kBitDepthAt + 1;
constexpr std::size_t kInterlaceAt = kColorTypeAt + 3;
constexpr std::uint8_t kAdam7Interlace = 1;

std::uint8_t byteAt(std::span<const std::byte> data, std::size_t at) {
    return std::to_integer<std::uint8_t>(data[at]);
}

// The samples a pixel has, by colour type: 0 for a type PNG does not have.
int channelsOf(std::uint8_t colorType) {
    switch (colorType) {
        case 0:  // grey
        case 3:  // palette indices
            return 1;
        case 2:  // red, green, blue
            return 3;
        case 4:  // grey, alpha
            return 2;
        case 6:  // red, green, blue, alpha
            return 4;
        default:
            return 0;
    }
}
}  // namespace

// PNG numbers are stored high byte first: 00 00 01 00 gives 256. Four bytes must be there from
// `at` on.
std::uint32_t pngU32At(std::span<const std::byte> data, std::size_t at) {
    std::uint32_t value = 0;
    for (const std::byte b : data.subspan(at, sizeof(std::uint32_t))) {
        value = value << 8 | std::to_integer<std::uint32_t>(b);
    }
    return value;
}

// Colour type 6 at 16 bits gives 64; an unknown colour type gives 0.
std::uint64_t PngHeader::bitsPerPixel() const {
    return std::uint64_t{bitDepth} * static_cast<std::uint64_t>(channelsOf(colorType));
}

std::optional<PngHeader> readPngHeader(std::span<const std::byte> png) {
    // This length test must come first, as the reads below do not check their positions.
    if (png.size() < kPngHeaderBytes) {
        return std::nullopt;
    }
    constexpr std::string_view kHeaderChunk = "IHDR";
    return PngHeader{
        pngU32At(png, kWidthAt),
        pngU32At(png, kHeightAt),
        byteAt(png, kBitDepthAt),
        byteAt(png, kColorTypeAt),
        byteAt(png, kInterlaceAt) == kAdam7Interlace,
        std::ranges::equal(
            png.subspan(kNameAt, kHeaderChunk.size()), kHeaderChunk,
            [](std::byte actual, char expected) { return std::to_integer<char>(actual) == expected; }),
    };
}

}  // namespace quillbeck::platform
