/*
 * Builds a complete icon file in memory, holding one image with 4-bit colour pixels and a 1-bit
 * mask. Sizes are worked out first, because the directory entry states the image's length and
 * offset before the image exists. Header, directory entry, image header, colour table, colour rows
 * and mask rows are then appended to one vector, in the order the format requires.
 */
#include "preview/IconFileWriter.h"

#include "platform/graphics/SixteenColors.h"
#include "platform/system/Exceptions.h"
#include "platform/text/Messages.h"

#include <cstdint>

namespace quillbeck {

namespace {

constexpr std::uint32_t kDirectoryOffset = 6;
// The 6-byte file header and one 16-byte directory entry put the image at offset 22.
constexpr std::uint32_t kImageOffset = kDirectoryOffset + 16;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kColorCount = 16;
constexpr std::uint32_t kColorTableSize = kColorCount * 4;
constexpr std::uint32_t kHeaderAndTableSize = kInfoHeaderSize + kColorTableSize;  // 104

// Bytes in a row of `width` pixels at `bits` per pixel, padded to a multiple of 4 bytes.
std::uint32_t rowBytes(int width, int bits) {
    // Rounds up to whole 32-bit units: 17 pixels at 4 bits are 68 bits, (68 + 31) / 32 = 3 units,
    // so 12 bytes.
    return 4 * ((static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(bits) + 31) / 32);
}

// Appends numbers low byte first whatever the host's byte order, so u16(0x1234) adds 0x34, then
// 0x12. It keeps a reference to the vector, which must outlive it.
class LittleEndianWriter {
public:
    explicit LittleEndianWriter(std::vector<std::byte>& out) : out_(out) {}
    void u8(std::uint32_t value) { out_.push_back(static_cast<std::byte>(value & 0xFF)); }
    void u16(std::uint32_t value) {
        u8(value);
        u8(value >> 8);
    }
    void u32(std::uint32_t value) {
        u16(value);
        u16(value >> 16);
    }

private:
    std::vector<std::byte>& out_;
};

// A pixel that the icon shows as transparent is written with colour 0, so that the mask's AND
// leaves what lies underneath instead of inverting it.
bool shownTransparent(const platform::Bitmap& color, bool hasAlpha, const platform::Mask& mask, int x,
                      int y) {
    // Alpha counts only when hasAlpha is set; otherwise a bitmap whose alpha bytes are all 0 would
    // be blanked entirely.
    return mask.transparent(x, y) || (hasAlpha && color.pixel(x, y).a == 0);
}

void appendColorPixels(std::vector<std::byte>& out, const platform::Bitmap& color,
                       const platform::Mask& mask) {
    const bool hasAlpha = color.hasAlpha();
    const std::uint32_t stride = rowBytes(color.width(), 4);
    // Icon bitmaps with a positive height store their bottom row first.
    for (int y = color.height() - 1; y >= 0; --y) {
        std::vector<std::byte> row(stride);
        for (int x = 0; x < color.width(); ++x) {
            const std::uint8_t index = shownTransparent(color, hasAlpha, mask, x, y)
                                           ? 0
                                           : platform::nearestSixteenColorIndex(color.pixel(x, y));
            // Two pixels share a byte, the left one in the high half: indices 9 and 3 give 0x93.
            // The row starts zeroed, so OR is enough and the padding stays 0.
            const int shift = x % 2 == 0 ? 4 : 0;
            auto& pair = row[static_cast<std::size_t>(x / 2)];
            pair |= static_cast<std::byte>(index << shift);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

void appendMaskPixels(std::vector<std::byte>& out, const platform::Mask& mask) {
    const std::uint32_t stride = rowBytes(mask.width(), 1);
    for (int y = mask.height() - 1; y >= 0; --y) {
        std::vector<std::byte> row(stride);
        for (int x = 0; x < mask.width(); ++x) {
            if (mask.transparent(x, y)) {
                // The leftmost pixel takes the highest bit: x = 10 sets 0x20 in byte 1. A set bit
                // keeps what lies underneath.
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::byte>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

}  // namespace

// The mask must measure the same as the colour bitmap: it is looked up at the colour pixels'
// coordinates, and the image header's doubled height counts on equal row counts.
std::vector<std::byte> sixteenColorIconFile(const platform::IconInfo& icon) {
    if (!icon.color) {
        throw EInvalidGraphic(messages::localText(messages::kInvalidBitmap));
    }
    const platform::Bitmap& color = *icon.color;
    const auto w = static_cast<std::uint32_t>(color.width());
    const auto h = static_cast<std::uint32_t>(color.height());
    const std::uint32_t colorBytes = rowBytes(color.width(), 4) * h;
    const std::uint32_t maskBytes =
        rowBytes(icon.mask.width(), 1) * static_cast<std::uint32_t>(icon.mask.height());

    std::vector<std::byte> out;
    out.reserve(kImageOffset + kHeaderAndTableSize + colorBytes + maskBytes);
    LittleEndianWriter write(out);
    // Header: reserved, type 1 (icon), one entry.
    write.u16(0);
    write.u16(1);
    write.u16(1);
    // Directory entry. Planes and bit count stay 0: the image header carries them.
    write.u8(w);
    // Only the low byte is kept, so 256 is written as 0, which is how an icon directory states
    // 256.
    write.u8(h);
    write.u8(kColorCount);
    write.u8(0);
    write.u16(0);
    write.u16(0);
    // For a 32x32 icon this is 104 + 512 + 128 = 744 bytes.
    write.u32(kHeaderAndTableSize + colorBytes + maskBytes);
    write.u32(kImageOffset);
    // Image header; its height counts the colour rows and the mask rows together.
    write.u32(kInfoHeaderSize);
    write.u32(w);
    write.u32(2 * h);
    write.u16(1);
    write.u16(4);
    write.u32(0);
    // Counts the colour rows alone, unlike the length in the directory entry.
    write.u32(colorBytes);
    write.u32(0);
    write.u32(0);
    write.u32(kColorCount);
    write.u32(0);
    // The table keeps the order of kSixteenColors because the pixels refer to it by index; each
    // entry is blue, green, red and a zero byte.
    for (const platform::Bgra entry : platform::kSixteenColors) {
        write.u8(entry.b);
        write.u8(entry.g);
        write.u8(entry.r);
        write.u8(0);
    }
    appendColorPixels(out, color, icon.mask);
    appendMaskPixels(out, icon.mask);
    return out;
}

}  // namespace quillbeck
