#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillbeck::platform {

// What a PNG picture's header chunk (IHDR, always its first) says of it: enough to size it and
// to know what its pixel data holds before any of that is read.
struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 0;
    std::uint8_t colorType = 0;
    bool interlaced = false;
    bool headerChunk = false;  // whether the first chunk is named IHDR, as a picture's must be

    // Bits a pixel takes: 0 for a colour type that PNG does not have.
    std::uint64_t bitsPerPixel() const;
};

// A PNG number: four bytes at `at`, big-endian; `at` and the four bytes lie within `data`.
std::uint32_t pngU32At(std::span<const std::byte> data, std::size_t at);

// The signature, the first chunk's length and name, then its 13 bytes of data.
inline constexpr std::size_t kPngHeaderBytes = 8 + 8 + 13;

// The header of the picture that `png` begins with; nothing when it is shorter than that. The
// signature is not looked at.
std::optional<PngHeader> readPngHeader(std::span<const std::byte> png);

}  // namespace quillbeck::platform
