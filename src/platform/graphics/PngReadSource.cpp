#include "platform/graphics/PngReadSource.h"

#include "platform/graphics/PngHeader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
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
// No bitmap holds rows that take this much; a picture that states them is not decoded.
constexpr std::uint64_t kMostRowBytes = std::uint64_t{1} << 30;

// The pixel data handed on: a zlib stream's header (deflate in a 32 KiB window), the rows in
// stored blocks of at most kStoredBlockBytes each after its 5-byte header, then the stream's
// check; then the picture's end.
constexpr std::array<std::uint8_t, 2> kZlibHeader{0x78, 0x01};
constexpr std::size_t kStoredBlockBytes = 65535;
constexpr std::size_t kStoredHeaderBytes = 5;
constexpr std::size_t kZlibCheckBytes = 4;
constexpr std::array<std::uint8_t, 12> kEndChunk{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
constexpr std::size_t kMadeBytes = kStoredHeaderBytes + kStoredBlockBytes;

constexpr std::size_t kSignatureBytes = 8;
constexpr std::size_t kChunkHeaderBytes = 8;  // the data's length, then the type
constexpr std::size_t kChunkTypeAt = 4;
constexpr std::size_t kChunkCrcBytes = 4;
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

bool typeIs(std::span<const std::byte> data, std::size_t at, std::string_view type) {
    return std::ranges::equal(data.subspan(at, type.size()), type, [](std::byte actual, char expected) {
        return std::to_integer<char>(actual) == expected;
    });
}

// What a chunk's header tells of it: how long its data is, and whether it is pixel data or the
// picture's end.
struct ChunkHeader {
    std::uint32_t length = 0;
    bool pixelData = false;
    bool end = false;
};

ChunkHeader chunkHeaderOf(std::span<const std::byte> header) {
    return {pngU32At(header, 0), typeIs(header, kChunkTypeAt, "IDAT"), typeIs(header, kChunkTypeAt, "IEND")};
}

// Follows a picture's chunks as libpng reads them, to the end of its pixel data (its first run of
// IDAT chunks), within the bounds of what rows of its size can need.
class ChunkWalk {
public:
    explicit ChunkWalk(const PngRows& rows)
        : mostPieces_(mostChunks(rows)), mostCompressedBytes_(mostCompressedBytes(rows)) {}

    // Takes the next chunk; false where the walk ends before it: past the pixel data, at the
    // picture's end, or beyond the bounds.
    bool take(const ChunkHeader& chunk) {
        if ((pieces_ > 0 && !chunk.pixelData) || chunk.end) {
            return false;
        }
        if (chunk.pixelData) {
            statedBytes_ += chunk.length;
            beyond_ = ++pieces_ > mostPieces_ || statedBytes_ > mostCompressedBytes_;
        } else {
            beyond_ = ++chunksBefore_ > kMostChunksBeforeRows;
        }
        return !beyond_;
    }
    bool beyond() const { return beyond_; }
    bool foundPixelData() const { return pieces_ > 0; }

private:
    std::uint64_t mostPieces_;
    std::uint64_t mostCompressedBytes_;
    std::uint64_t pieces_ = 0;
    std::uint64_t statedBytes_ = 0;
    std::uint64_t chunksBefore_ = 0;
    bool beyond_ = false;
};

void putBigEndianU32(std::span<std::byte> out, std::uint32_t value) {
    for (std::byte& b : out.first(sizeof(value))) {
        value = std::rotl(value, 8);
        b = static_cast<std::byte>(value & 0xFF);
    }
}

template <std::size_t N>
std::span<std::byte> put(std::span<std::byte> out, const std::array<std::uint8_t, N>& bytes) {
    std::memcpy(out.data(), bytes.data(), N);
    return out.subspan(N);
}

// The layout the header chunk states; nothing where it is not there or states no picture.
std::optional<RowLayout> rowLayoutOf(std::span<const std::byte> png) {
    const auto header = readPngHeader(png);
    if (!header || !header->headerChunk) {
        return std::nullopt;
    }
    const RowLayout layout{header->width, header->height, header->bitsPerPixel(), header->interlaced};
    if (layout.bitsPerPixel == 0 || layout.width > kLongestSide || layout.height > kLongestSide) {
        return std::nullopt;
    }
    return layout;
}
}  // namespace

// The picture's IDAT chunks, inflated as their rows are asked for, their blocks counted.
class PngReadSource::Inflater {
public:
    // One IDAT chunk: its data, and whether the checksum after it is there and right.
    struct Piece {
        std::span<const std::byte> data;
        bool intact = false;
    };

    Inflater(std::vector<Piece> pieces, std::uint64_t mostBlocks)
        : pieces_(std::move(pieces)), mostBlocks_(mostBlocks) {}
    ~Inflater() {
        if (started_) {
            inflateEnd(&stream_);
        }
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // The next `out.size()` bytes of the rows; false where the data does not give them (it is
    // damaged, or ends first) or gives them in more blocks than `mostBlocks`.
    bool fill(std::span<std::byte> out) {
        if (!started_) {
            if (inflateInit(&stream_) != Z_OK) {
                return false;
            }
            started_ = true;
        }
        stream_.next_out = reinterpret_cast<Bytef*>(out.data());
        stream_.avail_out = static_cast<uInt>(out.size());
        while (stream_.avail_out > 0) {
            if (!takeNextPiece()) {
                return false;
            }
            const int status = inflate(&stream_, Z_BLOCK);
            if ((stream_.data_type & kAtBlockEnd) != 0 && ++blocks_ > mostBlocks_) {
                return false;
            }
            if (status != Z_OK && !(status == Z_STREAM_END && stream_.avail_out == 0)) {
                return false;
            }
        }
        return true;
    }

    // The check of the rows given so far, as a zlib stream of them ends with it.
    std::uint32_t check() const { return static_cast<std::uint32_t>(stream_.adler); }

private:
    bool takeNextPiece() {
        while (stream_.avail_in == 0) {
            if (next_ == pieces_.size() || !pieces_[next_].intact) {
                return false;
            }
            const std::span<const std::byte> data = pieces_[next_++].data;
            // zlib only reads through next_in, which is not const unless every includer asks.
            stream_.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(data.data()));
            stream_.avail_in = static_cast<uInt>(data.size());
        }
        return true;
    }

    std::vector<Piece> pieces_;
    std::size_t next_ = 0;
    std::uint64_t mostBlocks_;
    std::uint64_t blocks_ = 0;
    z_stream stream_{};
    bool started_ = false;
};

PngReadSource::PngReadSource(std::span<const std::byte> png) : png_(png) {
    findPixelData();
    if (inflater_) {
        made_.resize(kMadeBytes);
    }
}

PngReadSource::~PngReadSource() = default;

namespace {
// Whether the checksum after the chunk whose data is `data` is there in `png` and is the data's.
bool intact(std::span<const std::byte> png, std::size_t dataAt, std::uint32_t length) {
    if (std::uint64_t{dataAt} + length + kChunkCrcBytes > png.size()) {
        return false;
    }
    const std::span<const std::byte> typeAndData = png.subspan(dataAt - kChunkTypeAt, kChunkTypeAt + length);
    const uLong checksum = crc32_z(0, reinterpret_cast<const Bytef*>(typeAndData.data()),
                                   static_cast<z_size_t>(typeAndData.size()));
    return checksum == pngU32At(png, dataAt + length);
}
}  // namespace

void PngReadSource::findPixelData() {
    const auto layout = rowLayoutOf(png_);
    if (!layout) {
        return;
    }
    const PngRows rows = rowsOf(*layout);
    ChunkWalk walk(rows);
    std::vector<Inflater::Piece> pieces;
    for (std::uint64_t at = kSignatureBytes; at + kChunkHeaderBytes <= png_.size();) {
        const auto chunkAt = static_cast<std::size_t>(at);
        const ChunkHeader chunk = chunkHeaderOf(png_.subspan(chunkAt, kChunkHeaderBytes));
        if (!walk.take(chunk)) {
            break;
        }
        if (chunk.pixelData) {
            if (pieces.empty()) {
                pixelDataAt_ = chunkAt;
            }
            const std::size_t dataAt = chunkAt + kChunkHeaderBytes;
            pieces.push_back({png_.subspan(dataAt, std::min<std::size_t>(chunk.length, png_.size() - dataAt)),
                              intact(png_, dataAt, chunk.length)});
        }
        at += kChunkHeaderBytes + std::uint64_t{chunk.length} + kChunkCrcBytes;
    }
    if (walk.beyond() || rows.bytes > kMostRowBytes) {
        chunksFit_ = false;
        return;
    }
    if (pieces.empty()) {
        return;  // libpng finds no pixel data either
    }
    rowBytes_ = rows.bytes;
    inflater_ = std::make_unique<Inflater>(std::move(pieces), mostBlocks(rows));
}

bool PngReadSource::read(std::span<std::byte> out) {
    while (!out.empty()) {
        while (ahead_.empty()) {
            if (!handOnNext()) {
                return false;
            }
        }
        const std::size_t count = std::min(out.size(), ahead_.size());
        std::memcpy(out.data(), ahead_.data(), count);
        out = out.subspan(count);
        ahead_ = ahead_.subspan(count);
    }
    return true;
}

bool PngReadSource::handOnNext() {
    const std::span<std::byte> made(made_);
    switch (stage_) {
        case Stage::Chunks:
            ahead_ = png_.first(inflater_ ? pixelDataAt_ : png_.size());
            stage_ = inflater_ ? Stage::PixelDataStart : Stage::Done;
            return true;
        case Stage::PixelDataStart: {
            const std::uint64_t blocks = (rowBytes_ + kStoredBlockBytes - 1) / kStoredBlockBytes;
            const std::uint64_t length =
                kZlibHeader.size() + rowBytes_ + blocks * kStoredHeaderBytes + kZlibCheckBytes;
            putBigEndianU32(made, static_cast<std::uint32_t>(length));
            const std::span<std::byte> rest =
                put(made.subspan(kChunkTypeAt), std::array<std::uint8_t, 4>{'I', 'D', 'A', 'T'});
            put(rest, kZlibHeader);
            ahead_ = made.first(kChunkHeaderBytes + kZlibHeader.size());
            stage_ = Stage::PixelData;
            return true;
        }
        case Stage::PixelData: {
            const auto count = static_cast<std::size_t>(
                std::min<std::uint64_t>(kStoredBlockBytes, rowBytes_ - rowBytesGiven_));
            const bool last = rowBytesGiven_ + count == rowBytes_;
            const auto length = static_cast<std::uint16_t>(count);
            const auto complement = static_cast<std::uint16_t>(~length);
            made[0] = std::byte{last ? std::uint8_t{1} : std::uint8_t{0}};  // the last block, or not; stored
            made[1] = static_cast<std::byte>(length & 0xFF);
            made[2] = static_cast<std::byte>(length >> 8);
            made[3] = static_cast<std::byte>(complement & 0xFF);
            made[4] = static_cast<std::byte>(complement >> 8);
            if (!inflater_->fill(made.subspan(kStoredHeaderBytes, count))) {
                return false;
            }
            ahead_ = made.first(kStoredHeaderBytes + count);
            rowBytesGiven_ += count;
            stage_ = last ? Stage::End : Stage::PixelData;
            return true;
        }
        case Stage::End: {
            putBigEndianU32(made, inflater_->check());
            // The chunk's own checksum is left unset, as said in the header.
            putBigEndianU32(made.subspan(kZlibCheckBytes), 0);
            put(made.subspan(kZlibCheckBytes + kChunkCrcBytes), kEndChunk);
            ahead_ = made.first(kZlibCheckBytes + kChunkCrcBytes + kEndChunk.size());
            stage_ = Stage::Done;
            return true;
        }
        case Stage::Done:
            break;
    }
    return false;
}

std::optional<std::uint64_t> pngBytesDecoded(
    std::span<const std::byte> head, std::uint64_t size,
    const std::function<std::optional<PngChunkHeader>(std::uint64_t)>& chunkHeaderAt) {
    const auto layout = rowLayoutOf(head);
    if (!layout) {
        return size;
    }
    ChunkWalk walk(rowsOf(*layout));
    std::uint64_t pixelDataEnd = 0;
    for (std::uint64_t at = kSignatureBytes; at + kChunkHeaderBytes <= size;) {
        const auto header = chunkHeaderAt(at);
        if (!header) {
            return size;
        }
        const ChunkHeader chunk = chunkHeaderOf(*header);
        if (!walk.take(chunk)) {
            break;
        }
        at += kChunkHeaderBytes + std::uint64_t{chunk.length} + kChunkCrcBytes;
        if (chunk.pixelData) {
            pixelDataEnd = at;
        }
    }
    if (walk.beyond()) {
        return std::nullopt;
    }
    return walk.foundPixelData() ? std::min(pixelDataEnd, size) : size;
}

}  // namespace quillbeck::platform
