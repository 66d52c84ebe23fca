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
// Thumbnails are flat colour enlarged by whole factors, or smooth reductions: the fastest
// compression level with filters chosen per row keeps a 1024-pixel one quick to write and small.
constexpr int kCompressionLevel = 1;

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

struct BufferDeleter {
    void operator()(void* buffer) const { std::free(buffer); }  // NOLINT(cppcoreguidelines-no-malloc)
};

DecodedPng failed(PngFailure failure) {
    return DecodedPng{{}, failure};
}

bool fitsABitmap(const spng_ihdr& header) {
    return header.width > 0 && header.height > 0 &&
           std::int64_t{header.width} * header.height <= Bitmap::kMaxPixels;
}

Bitmap fromRgba(std::span<const std::uint8_t> rgba, Bitmap bitmap) {
    for (int y = 0; y < bitmap.height(); ++y) {
        const auto row = bitmap.row(y);
        const auto source = rgba.subspan(static_cast<std::size_t>(y) * row.size() * kRgbaBytes,
                                         row.size() * kRgbaBytes);
        for (std::size_t x = 0; x < row.size(); ++x) {
            const auto pixel = source.subspan(x * kRgbaBytes, kRgbaBytes);
            row[x] = Bgra{pixel[2], pixel[1], pixel[0], pixel[3]};
        }
    }
    return bitmap;
}

std::vector<std::uint8_t> toRgba(const Bitmap& bitmap) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(bitmap.width()) * static_cast<std::size_t>(bitmap.height()) *
                 kRgbaBytes);
    for (int y = 0; y < bitmap.height(); ++y) {
        for (const Bgra pixel : bitmap.row(y)) {
            rgba.insert(rgba.end(), {pixel.r, pixel.g, pixel.b, pixel.a});
        }
    }
    return rgba;
}
}  // namespace

DecodedPng decodePng(std::span<const std::byte> data) {
    const Context context(spng_ctx_new(0));
    if (!context) {
        return failed(PngFailure::TooLarge);
    }
    // As other PNG readers do: a damaged critical chunk spoils the picture, a damaged ancillary
    // one is passed over.
    spng_set_crc_action(context.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_chunk_limits(context.get(), std::min(data.size(), kMaxAncillaryBytes), kMaxAncillaryBytes);
    spng_ihdr header{};
    if (spng_set_png_buffer(context.get(), data.data(), data.size()) != 0 ||
        spng_get_ihdr(context.get(), &header) != 0) {
        return failed(PngFailure::Malformed);
    }
    if (!fitsABitmap(header)) {
        return failed(PngFailure::TooLarge);
    }
    auto bitmap = Bitmap::create(static_cast<int>(header.width), static_cast<int>(header.height));
    std::size_t size = 0;
    if (!bitmap || spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size) != 0) {
        return failed(PngFailure::TooLarge);
    }
    std::vector<std::uint8_t> rgba(size);
    if (spng_decode_image(context.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
        return failed(PngFailure::Malformed);
    }
    return DecodedPng{fromRgba(rgba, std::move(*bitmap)), PngFailure::None};
}

std::optional<std::vector<std::byte>> encodePng(const Bitmap& bitmap) {
    if (bitmap.empty()) {
        return std::nullopt;
    }
    const Context context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) {
        return std::nullopt;
    }
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(bitmap.width());
    header.height = static_cast<std::uint32_t>(bitmap.height());
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    const std::vector<std::uint8_t> rgba = toRgba(bitmap);
    int error = 0;
    if (spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1) != 0 ||
        spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel) != 0 ||
        spng_set_ihdr(context.get(), &header) != 0 ||
        spng_encode_image(context.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
        return std::nullopt;
    }
    std::size_t length = 0;
    const std::unique_ptr<void, BufferDeleter> encoded(spng_get_png_buffer(context.get(), &length, &error));
    if (!encoded || error != 0) {
        return std::nullopt;
    }
    const std::span bytes(static_cast<const std::byte*>(encoded.get()), length);
    return std::vector<std::byte>(bytes.begin(), bytes.end());
}

}  // namespace quillbeck::platform
