/*
 * Turns the bytes of one icon image into a colour bitmap, a mask and a monochrome flag. The PNG
 * signature chooses the path: PNG data goes to the platform decoder, and anything else is taken as
 * a bitmap whose header is first normalised into one geometry record. For bitmaps, locateBitmap
 * checks that the table and pixel rows fit and cuts the data into spans, and the pixel readers
 * after it index those spans without checks of their own, so it must run first. Both paths then
 * meet in the resizing step. Decoding from a ByteSource first gathers the bytes needed and then
 * takes the same route.
 */
#include "icons/IconImageDecoder.h"

#include "icons/SignaturesAndResourceTypes.h"
#include "platform/files/ByteReader.h"
#include "platform/graphics/PngHeader.h"
#include "platform/graphics/PngImage.h"
#include "platform/graphics/PngReadSource.h"
#include "platform/graphics/Stretch.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <optional>
#include <span>

namespace quillbeck {

namespace {
using platform::Bgra;
using platform::Bitmap;
using platform::ByteReader;
using platform::kOpaque;
using platform::Mask;

constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint16_t kBitsWithAlpha = 32;
constexpr std::size_t kQuadEntrySize = 4;
constexpr std::size_t kTripleEntrySize = 3;
// Images of up to this many bits per pixel store indexes into the colour table; deeper ones store
// the colour itself and have no table here.
constexpr int kMostIndexedBits = 8;

DecodedImage notDecoded(DecodeFailure kind) {
    return DecodedImage{{}, kind};
}

// What the image header says about the pixels that follow it.
struct ImageGeometry {
    // Also the offset of the colour table, counted from the start of the image data.
    std::size_t headerSize = 0;
    std::size_t colorEntrySize = kQuadEntrySize;
    // Both dimensions are 64-bit so that a signed width and an unsigned halved height fit
    // unchanged until plausible() has limited them to what an int holds.
    std::int64_t width = 0;
    // Rows of the colour image alone, already halved from the header's height; the mask has the
    // same number.
    std::int64_t rows = 0;
    int bitCount = 0;
    std::uint32_t compression = kUncompressed;
};

// This header has no compression field, so the default stays and the image counts as uncompressed.
// A stated height of 64 gives 32 rows.
ImageGeometry geometryOf(const BitmapCoreHeader& header) {
    return ImageGeometry{.headerSize = sizeof(BitmapCoreHeader),
                         .colorEntrySize = kTripleEntrySize,
                         .width = header.width,
                         .rows = header.height / 2,
                         .bitCount = header.bitCount};
}

// A height of -64 becomes 4294967232 as unsigned and halves to 2147483616 rows. That still passes
// the INT_MAX limit in plausible(), so it is pixelBlock that refuses it, for want of bytes.
ImageGeometry geometryOf(const BitmapInfoHeader& header) {
    // The height counts the colour rows and the mask rows together; it is halved as an unsigned
    // number, so a negative (top-down) height asks for far more rows than any file holds.
    return ImageGeometry{.headerSize = sizeof(BitmapInfoHeader),
                         .colorEntrySize = kQuadEntrySize,
                         .width = header.width,
                         .rows = static_cast<std::uint32_t>(header.height) / 2,
                         .bitCount = header.bitCount,
                         .compression = header.compression};
}

// Reads from the start of the data, so the size field that readGeometry has already looked at is
// read again as part of the header.
template <typename Header>
std::optional<ImageGeometry> readGeometryAs(std::span<const std::byte> data) {
    const auto header = ByteReader(data).read<Header>();
    return header ? std::optional(geometryOf(*header)) : std::nullopt;
}

std::optional<ImageGeometry> readGeometry(std::span<const std::byte> data, const IconImageRules& rules) {
    if (!rules.headerSizeFromField) {
        return readGeometryAs<BitmapInfoHeader>(data);
    }
    const auto headerSize = ByteReader(data).u32();
    if (headerSize == sizeof(BitmapCoreHeader)) {
        return readGeometryAs<BitmapCoreHeader>(data);
    }
    if (headerSize == sizeof(BitmapInfoHeader)) {
        return readGeometryAs<BitmapInfoHeader>(data);
    }
    // Any other stated size, such as 108, is refused when the size field decides.
    return std::nullopt;
}

// These are the depths pixelOf can unpack. Those below 8 divide a byte evenly, so an index never
// straddles two bytes, which packedIndex relies on.
bool supportedBitCount(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Later steps depend on these limits: decodeBitmap narrows both dimensions to int, storedRow
// divides by the row count, and locateBitmap shifts by the bit count. A stated height of 1 halves
// to 0 rows and fails here.
bool plausible(const ImageGeometry& geometry) {
    return geometry.width > 0 && geometry.width <= INT_MAX && geometry.rows > 0 && geometry.rows <= INT_MAX &&
           supportedBitCount(geometry.bitCount) && geometry.compression == kUncompressed;
}

// `rows` rows of `rowBytes` each, read from `reader`, if they are all there.
std::optional<std::span<const std::byte>> pixelBlock(ByteReader& reader, std::uint64_t rowBytes,
                                                     std::int64_t rows) {
    const auto rowCount = static_cast<std::uint64_t>(rows);
    // Dividing what remains, rather than multiplying the request, keeps a huge row count from
    // wrapping round. With 500 bytes left and 16-byte rows, 31 rows fit and 32 are refused.
    if (rowBytes != 0 && rowCount > reader.remaining() / rowBytes) {
        return std::nullopt;
    }
    return reader.bytes(rowBytes * rowCount);
}

// Where the colour table, the colour pixels and the mask of a bitmap image lie in its data.
struct BitmapLayout {
    // The spans beside this are views into the caller's data, which must outlive the layout.
    ImageGeometry geometry;
    std::span<const std::byte> colorTable;
    std::span<const std::byte> colorPixels;
    // Empty when the bytes end before a whole mask, which locateBitmap lets through only under
    // deriveMissingMask.
    std::optional<std::span<const std::byte>> maskPixels;
};

// The parts follow one another without gaps, so the reader must take them in this order. A 32 by
// 32 image at 4 bits under a 40-byte header has a 64-byte table, 32 colour rows of 16 bytes (512)
// and 32 mask rows of 4 bytes (128), 744 bytes in all.
std::optional<BitmapLayout> locateBitmap(std::span<const std::byte> data, const IconImageRules& rules) {
    const auto geometry = readGeometry(data, rules);
    if (!geometry || !plausible(*geometry)) {
        return std::nullopt;
    }
    ByteReader reader(data);
    if (!reader.seek(geometry->headerSize)) {
        return std::nullopt;
    }
    // The table has every colour the bit count can index: a colours-used field does not shorten it.
    const std::uint64_t entries =
        geometry->bitCount <= kMostIndexedBits ? std::uint64_t{1} << geometry->bitCount : 0;
    // Above 8 bits the entry count is 0, so this is an empty span and the colour pixels start
    // right after the header.
    const auto colorTable = reader.bytes(entries * geometry->colorEntrySize);
    if (!colorTable) {
        return std::nullopt;
    }
    const auto colorPixels =
        pixelBlock(reader, paddedRowBytes(geometry->width, geometry->bitCount), geometry->rows);
    if (!colorPixels) {
        return std::nullopt;
    }
    const auto maskPixels = pixelBlock(reader, paddedRowBytes(geometry->width, 1), geometry->rows);
    if (!maskPixels && !rules.deriveMissingMask) {
        return std::nullopt;
    }
    return BitmapLayout{*geometry, *colorTable, *colorPixels, maskPixels};
}

// The index is not checked; callers stay within rows and tables whose sizes locateBitmap has
// established.
std::uint8_t byteAt(std::span<const std::byte> bytes, std::size_t index) {
    return std::to_integer<std::uint8_t>(bytes[index]);
}

// The `bits`-wide value of pixel x in a row, leftmost pixel in the highest bits.
unsigned packedIndex(std::span<const std::byte> row, std::int64_t x, int bits) {
    // For x = 5 at 4 bits the offset is 20, so byte 2 is shifted by 0 and gives its low half; x =
    // 4 gives the high half of the same byte.
    const auto bitOffset = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
    const unsigned shift = 8 - static_cast<unsigned>(bits) - static_cast<unsigned>(bitOffset % 8);
    return (byteAt(row, bitOffset / 8) >> shift) & ((1u << bits) - 1);
}

// Repeating the top three bits at the bottom spreads the values over the full range: 31 becomes
// 248 + 7 = 255 and 16 becomes 128 + 4 = 132, where a shift alone would stop at 248.
std::uint8_t fiveBitsToEight(unsigned value) {
    return static_cast<std::uint8_t>((value << 3) | (value >> 2));
}

// Depths below 32 get alpha 0, which here means that the image has no alpha, not that the pixel is
// transparent; transparency for them comes from the mask.
Bgra pixelOf(const BitmapLayout& layout, std::span<const std::byte> row, std::int64_t x) {
    const int bits = layout.geometry.bitCount;
    const auto at = static_cast<std::size_t>(x);
    switch (bits) {
        case 32:
            return Bgra{byteAt(row, 4 * at), byteAt(row, 4 * at + 1), byteAt(row, 4 * at + 2),
                        byteAt(row, 4 * at + 3)};
        case 24:
            return Bgra{byteAt(row, 3 * at), byteAt(row, 3 * at + 1), byteAt(row, 3 * at + 2), 0};
        case 16: {
            // Five bits each of red, green and blue; the top bit is unused.
            const unsigned value = byteAt(row, 2 * at) | (byteAt(row, 2 * at + 1) << 8);
            return Bgra{fiveBitsToEight(value & 0x1F), fiveBitsToEight((value >> 5) & 0x1F),
                        fiveBitsToEight((value >> 10) & 0x1F), 0};
        }
        default: {
            // The table holds an entry for each value the bit count can express, so no index can
            // run past it. Index 200 with 3-byte entries starts at byte 600.
            const std::size_t entry = packedIndex(row, x, bits) * layout.geometry.colorEntrySize;
            return Bgra{byteAt(layout.colorTable, entry), byteAt(layout.colorTable, entry + 1),
                        byteAt(layout.colorTable, entry + 2), 0};
        }
    }
}

// The image's rows are stored bottom row first; ours are top row first.
std::span<const std::byte> storedRow(std::span<const std::byte> block, std::int64_t rows, std::int64_t y) {
    // The division is exact because pixelBlock returned a whole number of equal rows, padding
    // included. With 32 rows, y = 0 picks stored row 31.
    const std::size_t rowBytes = block.size() / static_cast<std::size_t>(rows);
    return block.subspan(static_cast<std::size_t>(rows - 1 - y) * rowBytes, rowBytes);
}

void readColorPixels(const BitmapLayout& layout, Bitmap& color) {
    const std::int64_t rows = layout.geometry.rows;
    for (int y = 0; y < color.height(); ++y) {
        const auto row = storedRow(layout.colorPixels, rows, y);
        for (int x = 0; x < color.width(); ++x) {
            color.setPixel(x, y, pixelOf(layout, row, x));
        }
    }
}

// The mask's own height serves as the stored row count, so the mask must have been created with
// the geometry's dimensions. A set bit means transparent.
void readMaskPixels(std::span<const std::byte> block, Mask& mask) {
    for (int y = 0; y < mask.height(); ++y) {
        const auto row = storedRow(block, mask.height(), y);
        for (int x = 0; x < mask.width(); ++x) {
            mask.setTransparent(x, y, packedIndex(row, x, 1) != 0);
        }
    }
}

// A partly transparent pixel counts as transparent in the mask, while the colour bitmap keeps its
// exact alpha. The mask must be the same size as the bitmap.
void deriveMaskFromAlpha(const Bitmap& color, Mask& mask) {
    for (int y = 0; y < color.height(); ++y) {
        for (int x = 0; x < color.width(); ++x) {
            mask.setTransparent(x, y, color.pixel(x, y).a != kOpaque);
        }
    }
}

DecodedImage decodeBitmap(std::span<const std::byte> data, const IconImageRules& rules) {
    const auto layout = locateBitmap(data, rules);
    if (!layout) {
        return notDecoded(DecodeFailure::Malformed);
    }
    // This comes after the layout check, so an oversized image whose bytes are also missing is
    // reported as Malformed, and before the bitmaps are created.
    if (!platform::fitsDecodedImage(layout->geometry.width, layout->geometry.rows)) {
        return notDecoded(DecodeFailure::OutOfResources);
    }
    const auto width = static_cast<int>(layout->geometry.width);
    const auto height = static_cast<int>(layout->geometry.rows);
    auto color = Bitmap::create(width, height);
    auto mask = Mask::create(width, height);
    if (!color || !mask) {
        return notDecoded(DecodeFailure::OutOfResources);
    }
    readColorPixels(*layout, *color);
    // A stored mask takes precedence even at 32 bits; alpha is consulted only when the mask is
    // absent.
    if (layout->maskPixels) {
        readMaskPixels(*layout->maskPixels, *mask);
    } else if (layout->geometry.bitCount == kBitsWithAlpha) {
        deriveMaskFromAlpha(*color, *mask);
    }
    // An image with neither a mask nor alpha bytes stays opaque, as a PNG without alpha does.
    const bool monochrome = rules.oneBitIsMonochrome && layout->geometry.bitCount == 1;
    return DecodedImage{{std::move(*color), std::move(*mask), monochrome}, DecodeFailure::None};
}

DecodedImage decodePng(std::span<const std::byte> data) {
    platform::DecodedPng png = platform::decodePng(data, platform::kDecodedImagePng);
    switch (png.failure) {
        case platform::PngFailure::Malformed:
            return notDecoded(DecodeFailure::Malformed);
        case platform::PngFailure::TooLarge:
            return notDecoded(DecodeFailure::OutOfResources);
        case platform::PngFailure::None:
            break;
    }
    auto mask = Mask::create(png.bitmap.width(), png.bitmap.height());
    if (!mask) {
        return notDecoded(DecodeFailure::OutOfResources);
    }
    // The mask has to be derived before the next statement moves the bitmap away.
    deriveMaskFromAlpha(png.bitmap, *mask);
    return DecodedImage{{std::move(png.bitmap), std::move(*mask), false}, DecodeFailure::None};
}

// Each dimension is settled by itself, so proportions are not kept: a width of 48 with a height of
// 0 turns a 32 by 32 image into 48 by 32. Colour and mask are stretched to the same size so that
// they still match pixel for pixel.
DecodedImage resized(DecodedImage decoded, platform::Size size) {
    const platform::IconImage& image = decoded.image;
    const int width = size.width != 0 ? size.width : image.color.width();
    const int height = size.height != 0 ? size.height : image.color.height();
    if (width == image.color.width() && height == image.color.height()) {
        return decoded;
    }
    auto color = platform::stretched(image.color, width, height);
    auto mask = platform::stretched(image.mask, width, height);
    if (!color || !mask) {
        return notDecoded(DecodeFailure::OutOfResources);
    }
    return DecodedImage{{std::move(*color), std::move(*mask), image.monochrome}, DecodeFailure::None};
}
}  // namespace

bool isPng(std::span<const std::byte> data) {
    // The length test must come first, since the comparison reads as many bytes as the signature
    // has.
    return data.size() >= kPngSignature.size() &&
           std::equal(kPngSignature.begin(), kPngSignature.end(), data.begin(),
                      [](std::uint8_t expected, std::byte actual) {
                          return std::to_integer<std::uint8_t>(actual) == expected;
                      });
}

DecodedImage decodeIconImage(std::span<const std::byte> data, platform::Size size,
                             const IconImageRules& rules) {
    try {
        DecodedImage decoded = isPng(data) ? decodePng(data) : decodeBitmap(data, rules);
        // A failed result carries no usable image, so it must not reach resized().
        if (!decoded.ok()) {
            return decoded;
        }
        return resized(std::move(decoded), size);
    } catch (const std::bad_alloc&) {
        return notDecoded(DecodeFailure::OutOfResources);
    }
}

namespace {
// An image's bytes are read a slab at a time, as far as its decoding reads them.
constexpr std::uint64_t kSlabBytes = std::uint64_t{64} << 10;

// The first bytes of an image, `length` long at `offset` in `source`, read as they are asked for.
// Room for all of them is set aside first, so that what has been read never moves.
class ImageReader {
public:
    // The source is held by reference and must outlive the reader.
    ImageReader(const ByteSource& source, std::uint64_t offset, std::uint64_t length)
        : source_(source), offset_(offset), length_(length) {
        bytes_.reserve(static_cast<std::size_t>(length));
    }

    // Whether the first `end` bytes (no more than the image has) are read, or could be.
    bool readTo(std::uint64_t end) {
        // Asking for more than the image has is not a failure: a 20-byte image asked for 40 bytes
        // gives its 20 and true.
        end = std::min(end, length_);
        while (bytes_.size() < end) {
            // Reads at least a slab, or more if the request needs it, but never past the image.
            // For 100,000 bytes, a request for 40 reads 65,536, and a later one for 70,000 reads
            // the remaining 34,464.
            const std::uint64_t count =
                std::min(std::max(kSlabBytes, end - bytes_.size()), length_ - bytes_.size());
            const auto slab = source_.read(offset_ + bytes_.size(), static_cast<std::size_t>(count));
            if (!slab) {
                return false;
            }
            bytes_.insert(bytes_.end(), slab->begin(), slab->end());
        }
        return true;
    }
    // Covers what has been read so far; call it again after readTo to see the newer bytes.
    std::span<const std::byte> read() const { return bytes_; }
    // Drops whatever a slab brought in beyond `count`, then gives the buffer away, so the reader
    // is finished afterwards.
    std::vector<std::byte> take(std::uint64_t count) {
        bytes_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size())));
        return std::move(bytes_);
    }

private:
    const ByteSource& source_;
    std::uint64_t offset_;
    std::uint64_t length_;
    std::vector<std::byte> bytes_;
};

// The image's bytes that decoding it reads: PNG data as far as its pixel data reaches, by its
// chunks' headers. Empty where those show it beyond its bounds; nothing where they cannot be read.
std::optional<std::vector<std::byte>> bytesDecoded(const ByteSource& source, std::uint64_t offset,
                                                   std::uint64_t length) {
    ImageReader reader(source, offset, length);
    if (!reader.readTo(kImageOutlineBytes)) {
        return std::nullopt;
    }
    if (!isPng(reader.read())) {
        // A bitmap's layout is not followed here, so all of its bytes are read.
        return reader.readTo(length) ? std::optional(reader.take(length)) : std::nullopt;
    }
    // The span passed here stays valid while the callback reads further, because the reader's
    // buffer was reserved at full length and does not move.
    const auto extent = platform::pngBytesDecoded(
        reader.read(), length, [&](std::uint64_t at) -> std::optional<platform::PngChunkHeader> {
            if (!reader.readTo(at + sizeof(platform::PngChunkHeader))) {
                return std::nullopt;
            }
            platform::PngChunkHeader header{};
            std::ranges::copy(reader.read().subspan(static_cast<std::size_t>(at), header.size()),
                              header.begin());
            return header;
        });
    // An empty vector, unlike no value, says that the bytes could be read but the chunks were
    // wrong; decodeIconImageAt turns both into Malformed.
    if (!extent) {
        return std::vector<std::byte>{};
    }
    return reader.readTo(*extent) ? std::optional(reader.take(*extent)) : std::nullopt;
}
}  // namespace

DecodedImage decodeIconImageAt(const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                               platform::Size size, const IconImageRules& rules) {
    const auto data = bytesDecoded(source, offset, length);
    // An image of length 0 also arrives here as an empty vector and is Malformed.
    return data && !data->empty() ? decodeIconImage(*data, size, rules)
                                  : notDecoded(DecodeFailure::Malformed);
}

// Judges by the header alone, so an image with an outline can still fail to decode, for instance
// when its pixel rows are cut short. PNG data is reported as possibly having alpha whatever its
// colour type.
std::optional<ImageOutline> outlineIconImage(std::span<const std::byte> head, const IconImageRules& rules) {
    if (isPng(head)) {
        const auto header = platform::readPngHeader(head);
        return header ? std::optional(ImageOutline{header->width, header->height, true}) : std::nullopt;
    }
    const auto geometry = readGeometry(head, rules);
    if (!geometry || !plausible(*geometry)) {
        return std::nullopt;
    }
    return ImageOutline{geometry->width, geometry->rows, geometry->bitCount == kBitsWithAlpha};
}

}  // namespace quillbeck
