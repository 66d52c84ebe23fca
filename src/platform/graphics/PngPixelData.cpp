#include "platform/graphics/PngPixelData.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#define ZLIB_CONST
#include <zlib.h>

namespace quillbeck::platform {

namespace {
// Deflate at its worst: what does not compress is stored, a few bytes a block; an encoder that
// has no stored blocks (fixed codes only) writes a byte in at most 9 bits.
constexpr std::uint64_t kExpansionDivisor = 8;
// An encoder may end a block at every row, flushing it, and mark the end with an empty block; a
// streaming one may write each row in a chunk of its own. Otherwise chunks are a kilobyte or more.
constexpr std::uint64_t kBytesPerRow = 16;
constexpr std::uint64_t kBlocksPerRow = 2;
constexpr std::uint64_t kChunksPerRow = 1;
constexpr std::uint64_t kBytesPerChunk = 1024;
// zlib at the smallest memory level encoders use (4, this program's own) ends a block every 1023
// symbols: every 1023 bytes of rows that do not compress.
constexpr std::uint64_t kRowBytesPerBlock = 1023;
// The stream's own header and check, and the one block of codes of a small picture.
constexpr std::uint64_t kSpareBytes = 4096;
constexpr std::uint64_t kSpareBlocks = 64;
constexpr std::uint64_t kSpareChunks = 64;
// The chunks before the pixel data that libpng skips cost a checksum each: a real picture has a
// few dozen, hundreds where it carries text.
constexpr std::uint64_t kMostChunksBeforeRows = 65536;
// Where inflate() is asked to stop at each block's end, it says so by this bit of data_type
// (also set once, after the stream's header).
constexpr int kAtBlockEnd = 128;
// The inflated rows go to a scratch buffer and are dropped.
constexpr std::size_t kScratchBytes = std::size_t{32} << 10;

constexpr std::size_t kSignatureBytes = 8;
constexpr std::size_t kChunkHeaderBytes = 8;  // the data's length, then the type
constexpr std::size_t kChunkTypeAt = 4;
constexpr std::size_t kChunkCrcBytes = 4;
// The header chunk comes first: its width, height, bit depth, colour type, compression method,
// filter method and interlace method.
constexpr std::size_t kWidthAt = kSignatureBytes + kChunkHeaderBytes;
constexpr std::size_t kHeightAt = kWidthAt + 4;
constexpr std::size_t kBitDepthAt = kHeightAt + 4;
constexpr std::size_t kColorTypeAt = kBitDepthAt + 1;
constexpr std::size_t kInterlaceAt = kColorTypeAt + 3;
constexpr std::uint8_t kAdam7Interlace = 1;
// No decoder here takes a picture this long; one is refused by its size, not its pixel data.
constexpr std::uint32_t kLongestSide = std::uint32_t{1} << 24;

// Adam7: where each pass starts and how far apart its pixels lie, across and down.
struct Pass {
    std::uint32_t column;
    std::uint32_t columnStep;
    std::uint32_t row;
    std::uint32_t rowStep;
};
constexpr std::array<Pass, 7> kAdam7{
    {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4}, {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}}};

std::uint64_t pixelsOfPass(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
    return size > start ? (std::uint64_t{size} - start + step - 1) / step : 0;
}

// What the picture's rows take as the compressed data holds them, each a filter byte then its
// packed samples, every pass of an interlaced picture counted.
struct PngRows {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
};

// What the header chunk says of the rows.
struct RowLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t bitsPerPixel = 0;
    bool interlaced = false;
};

PngRows rowsOf(const RowLayout& layout) {
    const auto bytesOfRow = [&](std::uint64_t pixels) { return (pixels * layout.bitsPerPixel + 7) / 8 + 1; };
    if (!layout.interlaced) {
        return PngRows{layout.height, layout.height * bytesOfRow(layout.width)};
    }
    PngRows rows;
    for (const Pass& pass : kAdam7) {
        const std::uint64_t columns = pixelsOfPass(layout.width, pass.column, pass.columnStep);
        const std::uint64_t count = pixelsOfPass(layout.height, pass.row, pass.rowStep);
        // A pass without columns has no rows in the data either.
        if (columns != 0) {
            rows.count += count;
            rows.bytes += count * bytesOfRow(columns);
        }
    }
    return rows;
}

std::uint64_t mostCompressedBytes(const PngRows& rows) {
    return rows.bytes + rows.bytes / kExpansionDivisor + rows.count * kBytesPerRow + kSpareBytes;
}
std::uint64_t mostBlocks(const PngRows& rows) {
    return rows.count * kBlocksPerRow + rows.bytes / kRowBytesPerBlock + kSpareBlocks;
}
std::uint64_t mostChunks(const PngRows& rows) {
    return rows.count * kChunksPerRow + mostCompressedBytes(rows) / kBytesPerChunk + kSpareChunks;
}

std::uint32_t bigEndianU32At(std::span<const std::byte> data, std::size_t at) {
    std::uint32_t value = 0;
    for (const std::byte b : data.subspan(at, sizeof(std::uint32_t))) {
        value = value << 8 | std::to_integer<std::uint32_t>(b);
    }
    return value;
}

bool typeIs(std::span<const std::byte> data, std::size_t at, std::string_view type) {
    return std::ranges::equal(data.subspan(at, type.size()), type, [](std::byte actual, char expected) {
        return std::to_integer<char>(actual) == expected;
    });
}

// The data of the picture's first run of IDAT chunks, which is all libpng reads: each chunk's
// data as far as `png` holds it, and how long they all say they are.
struct PixelData {
    std::vector<std::span<const std::byte>> pieces;
    std::uint64_t statedBytes = 0;
};

// Nothing where more chunks come before the run than kMostChunksBeforeRows, or the run has more
// than `mostChunks`.
std::optional<PixelData> pixelDataOf(std::span<const std::byte> png, std::uint64_t mostChunks) {
    PixelData data;
    std::uint64_t chunksBefore = 0;
    for (std::uint64_t at = kSignatureBytes; at + kChunkHeaderBytes <= png.size();) {
        const auto chunk = static_cast<std::size_t>(at);
        const std::uint32_t length = bigEndianU32At(png, chunk);
        const bool idat = typeIs(png, chunk + kChunkTypeAt, "IDAT");
        if ((!data.pieces.empty() && !idat) || typeIs(png, chunk + kChunkTypeAt, "IEND")) {
            break;
        }
        if (idat) {
            if (data.pieces.size() == mostChunks) {
                return std::nullopt;
            }
            const std::size_t start = chunk + kChunkHeaderBytes;
            data.pieces.push_back(png.subspan(start, std::min<std::size_t>(length, png.size() - start)));
            data.statedBytes += length;
        } else if (++chunksBefore > kMostChunksBeforeRows) {
            return std::nullopt;
        }
        at += kChunkHeaderBytes + std::uint64_t{length} + kChunkCrcBytes;
    }
    return data;
}

// Inflates the pieces until the rows are whole, the stream ends or does not inflate, counting
// its blocks; false as soon as they are more than `mostBlocks`.
bool blocksWithin(const PixelData& data, std::uint64_t bytesOfRows, std::uint64_t mostBlocks) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    std::vector<Bytef> scratch(kScratchBytes);
    std::uint64_t blocks = 0;
    std::uint64_t inflated = 0;
    int status = Z_OK;
    for (const std::span<const std::byte> piece : data.pieces) {
        stream.next_in = reinterpret_cast<const Bytef*>(piece.data());
        stream.avail_in = static_cast<uInt>(piece.size());
        // libpng inflates no further than the rows once they are whole.
        while (status == Z_OK && stream.avail_in > 0 && inflated < bytesOfRows) {
            stream.next_out = scratch.data();
            stream.avail_out = static_cast<uInt>(scratch.size());
            status = inflate(&stream, Z_BLOCK);
            inflated += scratch.size() - stream.avail_out;
            if ((stream.data_type & kAtBlockEnd) != 0 && ++blocks > mostBlocks) {
                inflateEnd(&stream);
                return false;
            }
        }
    }
    inflateEnd(&stream);
    return true;
}

int channelsOf(std::uint8_t colorType) {
    switch (colorType) {
        case 0:  // grey
        case 3:  // palette indices
            return 1;
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 0;
    }
}

// The layout the header chunk states; nothing where it is not there or states no picture.
std::optional<RowLayout> rowLayoutOf(std::span<const std::byte> png) {
    if (png.size() <= kInterlaceAt || !typeIs(png, kSignatureBytes + kChunkTypeAt, "IHDR")) {
        return std::nullopt;
    }
    const RowLayout layout{
        bigEndianU32At(png, kWidthAt), bigEndianU32At(png, kHeightAt),
        std::to_integer<std::uint64_t>(png[kBitDepthAt]) *
            static_cast<std::uint64_t>(channelsOf(std::to_integer<std::uint8_t>(png[kColorTypeAt]))),
        std::to_integer<std::uint8_t>(png[kInterlaceAt]) == kAdam7Interlace};
    if (layout.bitsPerPixel == 0 || layout.width > kLongestSide || layout.height > kLongestSide) {
        return std::nullopt;
    }
    return layout;
}
}  // namespace

bool pixelDataFits(std::span<const std::byte> png) {
    const auto layout = rowLayoutOf(png);
    if (!layout) {
        return true;
    }
    const PngRows rows = rowsOf(*layout);
    const auto data = pixelDataOf(png, mostChunks(rows));
    return data && data->statedBytes <= mostCompressedBytes(rows) &&
           blocksWithin(*data, rows.bytes, mostBlocks(rows));
}

}  // namespace quillbeck::platform
