#include "icons/IconFileWriter.h"

#include "icons/IconFileReader.h"
#include "icons/IconImageDecoder.h"
#include "icons/SignaturesAndResourceTypes.h"
#include "platform/files/ByteWriter.h"
#include "platform/graphics/SixteenColors.h"
#include "platform/system/Exceptions.h"
#include "platform/text/Messages.h"

#include <cstdint>

namespace quillbeck {

namespace {

// One entry of an image's colour table.
struct ColorTableEntry {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
};
template <typename Visit>
constexpr void fields(ColorTableEntry& entry, Visit&& visit) {
    visit(entry.blue);
    visit(entry.green);
    visit(entry.red);
    visit(entry.reserved);
}
static_assert(sizeof(ColorTableEntry) == 4 && platform::diskSizeOf<ColorTableEntry>() == 4);

constexpr std::uint16_t kColorCount = 16;
constexpr std::uint16_t kBitsPerPixel = 4;
constexpr std::size_t kColorTableSize = kColorCount * platform::diskSizeOf<ColorTableEntry>();
constexpr std::uint32_t kHeaderAndTableSize = sizeof(BitmapInfoHeader) + kColorTableSize;

// Bytes in the image's rows of `width` pixels at `bits` per pixel; no bitmap is large enough for
// them to pass what the image header's 32-bit sizes hold.
std::uint32_t imageBytes(int width, int height, int bits) {
    return static_cast<std::uint32_t>(paddedRowBytes(width, bits) * static_cast<std::uint64_t>(height));
}

// A pixel that the icon shows as transparent is written with colour 0, so that the mask's AND
// leaves what lies underneath instead of inverting it.
bool shownTransparent(const platform::Bitmap& color, bool hasAlpha, const platform::Mask& mask, int x,
                      int y) {
    return mask.transparent(x, y) || (hasAlpha && color.pixel(x, y).a == 0);
}

void appendColorPixels(std::vector<std::byte>& out, const platform::Bitmap& color,
                       const platform::Mask& mask) {
    const bool hasAlpha = color.hasAlpha();
    const auto stride = static_cast<std::size_t>(paddedRowBytes(color.width(), kBitsPerPixel));
    for (int y = color.height() - 1; y >= 0; --y) {
        std::vector<std::byte> row(stride);
        for (int x = 0; x < color.width(); ++x) {
            const std::uint8_t index = shownTransparent(color, hasAlpha, mask, x, y)
                                           ? 0
                                           : platform::nearestSixteenColorIndex(color.pixel(x, y));
            const int shift = x % 2 == 0 ? 4 : 0;
            auto& pair = row[static_cast<std::size_t>(x / 2)];
            pair |= static_cast<std::byte>(index << shift);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

void appendMaskPixels(std::vector<std::byte>& out, const platform::Mask& mask) {
    const auto stride = static_cast<std::size_t>(paddedRowBytes(mask.width(), 1));
    for (int y = mask.height() - 1; y >= 0; --y) {
        std::vector<std::byte> row(stride);
        for (int x = 0; x < mask.width(); ++x) {
            if (mask.transparent(x, y)) {
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::byte>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

// The file header, its one directory entry, the image header and the colour table.
void appendHeaders(std::vector<std::byte>& out, const platform::Bitmap& color, std::uint32_t colorBytes,
                   std::uint32_t maskBytes) {
    const auto w = static_cast<std::uint32_t>(color.width());
    const auto h = static_cast<std::uint32_t>(color.height());
    platform::ByteWriter write(out);
    write.write(IconFileHeader{.reserved = 0, .type = kIconFileType, .count = 1});
    // Planes and bit count stay 0: the image header carries them.
    write.write(IconDirectoryEntry{.width = static_cast<std::uint8_t>(w),
                                   .height = static_cast<std::uint8_t>(h),
                                   .colorCount = kColorCount,
                                   .bytesInResource = kHeaderAndTableSize + colorBytes + maskBytes,
                                   .imageOffset = kOneEntryImageOffset});
    // The image height counts the colour rows and the mask rows together.
    write.write(BitmapInfoHeader{.size = sizeof(BitmapInfoHeader),
                                 .width = static_cast<std::int32_t>(w),
                                 .height = static_cast<std::int32_t>(2 * h),
                                 .planes = 1,
                                 .bitCount = kBitsPerPixel,
                                 .sizeImage = colorBytes,
                                 .colorsUsed = kColorCount});
    for (const platform::Bgra entry : platform::kSixteenColors) {
        write.write(ColorTableEntry{entry.b, entry.g, entry.r, 0});
    }
}

}  // namespace

std::vector<std::byte> sixteenColorIconFile(const platform::IconInfo& icon) {
    if (!icon.color) {
        throw EInvalidGraphic(messages::localText(messages::kInvalidBitmap));
    }
    const platform::Bitmap& color = *icon.color;
    const std::uint32_t colorBytes = imageBytes(color.width(), color.height(), kBitsPerPixel);
    const std::uint32_t maskBytes = imageBytes(icon.mask.width(), icon.mask.height(), 1);
    std::vector<std::byte> out;
    out.reserve(kOneEntryImageOffset + kHeaderAndTableSize + colorBytes + maskBytes);
    appendHeaders(out, color, colorBytes, maskBytes);
    appendColorPixels(out, color, icon.mask);
    appendMaskPixels(out, icon.mask);
    return out;
}

}  // namespace quillbeck
