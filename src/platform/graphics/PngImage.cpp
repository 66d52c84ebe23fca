#include "platform/graphics/PngImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <spng.h>

namespace quillbeck::platform {

namespace {
constexpr std::size_t kRgbaBytes = 4;
// Text and other ancillary chunks are of no use here: what the decoder keeps of them is bounded,
// so that a file cannot make it allocate much more than the image itself.
constexpr std::size_t kMaxAncillaryBytes = std::size_t{1} << 20;
// Thumbnails are mostly flat colour enlarged by whole factors: zlib's fastest level without
// filters finds the repeated pixels and rows by itself. Choosing filters per row costs more time
// than the whole compression (libspng tries each filter on each row): a 1024-pixel thumbnail
// took 6 ms unfiltered and 58 ms with every filter tried, for 39 KB against 22 KB.
constexpr int kCompressionLevel = 1;
// zlib's default tables take a quarter of a megabyte, and every page of them the compressor
// touches is a page fault in a process that lives for one thumbnail: smaller tables took a
// 128-pixel thumbnail from 170 page faults to 136, for 963 bytes instead of 759. An 8 KiB window
// still reaches the row above in the widest thumbnail (1024 pixels: 4097 bytes a row).
constexpr int kCompressionMemoryLevel = 4;
constexpr int kCompressionWindowBits = 13;

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

struct BufferDeleter {
    void operator()(void* buffer) const { std::free(buffer); }  // NOLINT(cppcoreguidelines-no-malloc)
};

DecodedPng pngNotDecoded(PngFailure failure) {
    return DecodedPng{{}, failure};
}

bool fitsABitmap(const spng_ihdr& header) {
    return header.width > 0 && header.height > 0 &&
           std::int64_t{header.width} * header.height <= Bitmap::kMaxPixels;
}

Bitmap fromRgba(std::span<const std::uint8_t> rgba, Bitmap bitmap) {
    for (int y = 0; y < bitmap.height(); ++y) {
        const auto row = bitmap.row(y);
        const auto source =
            rgba.subspan(static_cast<std::size_t>(y) * row.size() * kRgbaBytes, row.size() * kRgbaBytes);
        for (std::size_t x = 0; x < row.size(); ++x) {
            const auto pixel = source.subspan(x * kRgbaBytes, kRgbaBytes);
            row[x] = Bgra{pixel[2], pixel[1], pixel[0], pixel[3]};
        }
    }
    return bitmap;
}

// One row of the bitmap as RGBA bytes, each pixel repeated `enlargement` times.
void enlargedRgbaRow(std::span<const Bgra> row, int enlargement, std::vector<std::uint8_t>& out) {
    out.clear();
    for (const Bgra pixel : row) {
        for (int i = 0; i < enlargement; ++i) {
            out.insert(out.end(), {pixel.r, pixel.g, pixel.b, pixel.a});
        }
    }
}

bool fitsAfterEnlargement(const Bitmap& bitmap, int enlargement) {
    const std::int64_t width = std::int64_t{bitmap.width()} * enlargement;
    const std::int64_t height = std::int64_t{bitmap.height()} * enlargement;
    return enlargement >= 1 && width * height <= Bitmap::kMaxPixels;
}

bool startEncoding(spng_ctx* context, spng_ihdr header) {
    return spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1) == 0 &&
           spng_set_option(context, SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel) == 0 &&
           spng_set_option(context, SPNG_IMG_MEM_LEVEL, kCompressionMemoryLevel) == 0 &&
           spng_set_option(context, SPNG_IMG_WINDOW_BITS, kCompressionWindowBits) == 0 &&
           spng_set_option(context, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING) == 0 &&
           spng_set_ihdr(context, &header) == 0 &&
           spng_encode_image(context, nullptr, 0, SPNG_FMT_PNG,
                             SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) == 0;
}

// Each enlarged row goes in `enlargement` times; the encoder ends the image after the last one.
bool encodeRows(spng_ctx* context, const Bitmap& bitmap, int enlargement) {
    std::vector<std::uint8_t> row;
    for (int y = 0; y < bitmap.height(); ++y) {
        enlargedRgbaRow(bitmap.row(y), enlargement, row);
        for (int i = 0; i < enlargement; ++i) {
            const int result = spng_encode_row(context, row.data(), row.size());
            const bool last = y == bitmap.height() - 1 && i == enlargement - 1;
            if (result != (last ? SPNG_EOI : 0)) {
                return false;
            }
        }
    }
    return true;
}
}  // namespace

DecodedPng decodePng(std::span<const std::byte> data) {
    const Context context(spng_ctx_new(0));
    if (!context) {
        return pngNotDecoded(PngFailure::TooLarge);
    }
    // As other PNG readers do: a damaged critical chunk spoils the picture, a damaged ancillary
    // one is passed over.
    spng_set_crc_action(context.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_chunk_limits(context.get(), std::min(data.size(), kMaxAncillaryBytes), kMaxAncillaryBytes);
    spng_ihdr header{};
    if (spng_set_png_buffer(context.get(), data.data(), data.size()) != 0 ||
        spng_get_ihdr(context.get(), &header) != 0) {
        return pngNotDecoded(PngFailure::Malformed);
    }
    if (!fitsABitmap(header)) {
        return pngNotDecoded(PngFailure::TooLarge);
    }
    auto bitmap = Bitmap::create(static_cast<int>(header.width), static_cast<int>(header.height));
    std::size_t size = 0;
    if (!bitmap || spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size) != 0) {
        return pngNotDecoded(PngFailure::TooLarge);
    }
    std::vector<std::uint8_t> rgba(size);
    if (spng_decode_image(context.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
        return pngNotDecoded(PngFailure::Malformed);
    }
    return DecodedPng{fromRgba(rgba, std::move(*bitmap)), PngFailure::None};
}

std::optional<std::vector<std::byte>> encodePng(const Bitmap& bitmap, int enlargement) {
    if (bitmap.empty() || !fitsAfterEnlargement(bitmap, enlargement)) {
        return std::nullopt;
    }
    const Context context(spng_ctx_new(SPNG_CTX_ENCODER));
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(bitmap.width() * enlargement);
    header.height = static_cast<std::uint32_t>(bitmap.height() * enlargement);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (!context || !startEncoding(context.get(), header) ||
        !encodeRows(context.get(), bitmap, enlargement)) {
        return std::nullopt;
    }
    std::size_t length = 0;
    int error = 0;
    const std::unique_ptr<void, BufferDeleter> encoded(spng_get_png_buffer(context.get(), &length, &error));
    if (!encoded || error != 0) {
        return std::nullopt;
    }
    const std::span bytes(static_cast<const std::byte*>(encoded.get()), length);
    return std::vector<std::byte>(bytes.begin(), bytes.end());
}

}  // namespace quillbeck::platform
