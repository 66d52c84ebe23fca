#pragma once

#include "icons/ByteSource.h"
#include "platform/files/ByteReader.h"
#include "platform/graphics/IconHandles.h"
#include "platform/graphics/ScreenFacts.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillbeck {

// The image header that begins every icon image that is not PNG data.
struct BitmapInfoHeader {
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t colorsImportant = 0;
};
template <typename Visit>
constexpr void fields(BitmapInfoHeader& header, Visit&& visit) {
    visit(header.size);
    visit(header.width);
    visit(header.height);
    visit(header.planes);
    visit(header.bitCount);
    visit(header.compression);
    visit(header.sizeImage);
    visit(header.xPelsPerMeter);
    visit(header.yPelsPerMeter);
    visit(header.colorsUsed);
    visit(header.colorsImportant);
}
static_assert(sizeof(BitmapInfoHeader) == 40 && platform::diskSizeOf<BitmapInfoHeader>() == 40);

// The older image header that program files may still hold; its colour table has 3-byte entries.
struct BitmapCoreHeader {
    std::uint32_t size = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
};
template <typename Visit>
constexpr void fields(BitmapCoreHeader& header, Visit&& visit) {
    visit(header.size);
    visit(header.width);
    visit(header.height);
    visit(header.planes);
    visit(header.bitCount);
}
static_assert(sizeof(BitmapCoreHeader) == 12 && platform::diskSizeOf<BitmapCoreHeader>() == 12);

// Bytes in a stored row of a bitmap image's pixels (colour or mask), padded to a multiple of 32
// bits. Computed in 64 bits: no width and bit count a header can state makes it wrap.
constexpr std::uint64_t paddedRowBytes(std::int64_t width, int bitsPerPixel) {
    return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPerPixel) + 31) / 32 * 4;
}

// What icon files and program files accept differently.
struct IconImageRules {
    // Icon files take every image header as 40 bytes long, whatever its size field says; program
    // files go by the size field and also know the 12-byte header.
    bool headerSizeFromField = false;
    // A mask that does not fit in the image's bytes makes an icon file's image malformed; in a
    // program file the mask is then derived from the alpha bytes instead.
    bool deriveMissingMask = false;
    // A 1-bit image in a program file gives a monochrome icon.
    bool oneBitIsMonochrome = false;
};
inline constexpr IconImageRules kIconFileRules{false, false, false};
inline constexpr IconImageRules kProgramFileRules{true, true, true};

enum class DecodeFailure { None, Malformed, OutOfResources };

struct DecodedImage {
    platform::IconImage image;
    DecodeFailure failure = DecodeFailure::None;
    bool ok() const { return failure == DecodeFailure::None; }
};

// Decodes one icon image, a bitmap with its mask or PNG data, and makes it `size` large with the
// nearest-neighbour stretch; a 0 in `size` keeps the image's own size in that dimension. Alpha
// bytes are kept. A mask that is derived (PNG data, or a program file's image without one) is
// transparent wherever alpha is not 255. Nothing outside `data` is read, and every size is
// checked against the bytes that must hold it before anything is allocated. An image larger than
// platform::kMaxDecodedSide, or one whose memory cannot be had, is OutOfResources.
DecodedImage decodeIconImage(std::span<const std::byte> data, platform::Size size,
                             const IconImageRules& rules);

// Decodes the image whose `length` bytes lie at `offset` in `source`, as decodeIconImage does,
// reading no more of it than decoding uses: PNG data as far as its pixel data reaches, which its
// chunks' headers tell, and none of it past them where they show it malformed. Malformed where
// the bytes cannot be read.
DecodedImage decodeIconImageAt(const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                               platform::Size size, const IconImageRules& rules);

// What an image's header says before it is decoded: the size it decodes to, if it decodes at all,
// and whether it can have alpha bytes (PNG data, or a bitmap of 32 bits).
struct ImageOutline {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool mayHaveAlpha = false;
};
// The image's first bytes that its outline needs, at most.
inline constexpr std::size_t kImageOutlineBytes = 40;

// Whether the image data (or its first bytes) is PNG rather than a bitmap.
bool isPng(std::span<const std::byte> data);

// The outline of the image whose first bytes are `head`; nothing when its header is cut short
// or states an image that does not decode.
std::optional<ImageOutline> outlineIconImage(std::span<const std::byte> head, const IconImageRules& rules);

}  // namespace quillbeck
