#include "platform/graphics/PngImage.h"

#include "platform/graphics/PngReadSource.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <png.h>

namespace quillbeck::platform {

namespace {
constexpr std::size_t kBgraBytes = sizeof(Bgra);
// What the decoder may allocate for one chunk outside the pixels; none that is still read needs
// much (a palette, a transparency chunk).
constexpr png_alloc_size_t kMaxAncillaryBytes = png_alloc_size_t{1} << 20;
// The ancillary chunks libpng knows, none of which changes the pixels asked for here (no gamma
// or colour profile is applied, no background composed): they are skipped as unknown chunks are,
// neither decompressed nor kept, so that hundreds of compressed text chunks cost only their
// checksums. tRNS stays: it is the transparency of palette and grey pictures.
constexpr std::size_t kChunkNameBytes = 5;  // four letters and a 0
constexpr std::array<png_byte, kChunkNameBytes * 19> kIgnoredChunks{
    'b', 'K', 'G', 'D', 0,   'c', 'H', 'R', 'M', 0,   'c', 'I', 'C', 'P', 0,   'e', 'X', 'I', 'f',
    0,   'g', 'A', 'M', 'A', 0,   'h', 'I', 'S', 'T', 0,   'i', 'C', 'C', 'P', 0,   'i', 'T', 'X',
    't', 0,   'm', 'D', 'C', 'V', 0,   'o', 'F', 'F', 's', 0,   'p', 'C', 'A', 'L', 0,   'p', 'H',
    'Y', 's', 0,   's', 'B', 'I', 'T', 0,   's', 'C', 'A', 'L', 0,   's', 'P', 'L', 'T', 0,   's',
    'R', 'G', 'B', 0,   't', 'E', 'X', 't', 0,   't', 'I', 'M', 'E', 0,   'z', 'T', 'X', 't', 0};
// Where the header chunk's width and height lie: after the signature, the chunk's length and
// its type.
constexpr std::size_t kHeaderTypeAt = 12;
constexpr std::size_t kHeaderWidthAt = 16;
constexpr std::size_t kHeaderEnd = 24;
constexpr std::array<png_byte, 4> kHeaderType{'I', 'H', 'D', 'R'};
// Thumbnails are mostly flat colour enlarged by whole factors: zlib's fastest level without
// filters finds the repeated pixels and rows by itself. Choosing filters per row costs more time
// than the whole compression: a 1024-pixel thumbnail of a shaded 32-pixel picture took 7 ms
// unfiltered and 25 ms with every filter tried, for 82 KB against 23 KB.
constexpr int kCompressionLevel = 1;
// zlib's default tables take a quarter of a megabyte, and every page of them the compressor
// touches is a page fault in a process that lives for one thumbnail: smaller tables took a
// 128-pixel thumbnail of full pixels from 170 page faults to 136, for 963 bytes instead of 759.
// An 8 KiB window still reaches the row above in the widest thumbnail (1024 pixels: 4097 bytes
// a row).
constexpr int kCompressionMemoryLevel = 4;
constexpr int kCompressionWindowBits = 13;

// libpng reports a failure by a long jump back to where the caller set one up, past every frame
// in between. So every call into libpng that can fail is made from a function of its own, which
// sets the jump up and whose locals need no destructor, and which says by its result whether
// libpng gave up; objects with destructors live only in its callers. The callbacks below are
// such frames too, and throw nothing.
[[noreturn]] void giveUp(png_structp png, png_const_charp /*message*/) {
    png_longjmp(png, 1);
}
void ignoreWarning(png_structp /*png*/, png_const_charp /*message*/) {}

struct ReadStructs {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, giveUp, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    ReadStructs() = default;
    ReadStructs(const ReadStructs&) = delete;
    ReadStructs& operator=(const ReadStructs&) = delete;
    ~ReadStructs() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct WriteStructs {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, giveUp, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    WriteStructs() = default;
    WriteStructs(const WriteStructs&) = delete;
    WriteStructs& operator=(const WriteStructs&) = delete;
    ~WriteStructs() { png_destroy_write_struct(&png, &info); }
};

// Running out of data is a malformed picture, as a damaged chunk is, and so is pixel data that
// would cost more than its rows can need.
void readFromSource(png_structp png, png_bytep out, std::size_t length) {
    auto* source = static_cast<PngReadSource*>(png_get_io_ptr(png));
    if (!source->read(std::span(reinterpret_cast<std::byte*>(out), length))) {
        png_error(png, "cut short, damaged or beyond its bounds");
    }
}

std::uint32_t bigEndianAt(std::span<const std::byte> data, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | std::to_integer<std::uint32_t>(data[at + i]);
    }
    return value;
}

bool fits(std::uint32_t width, std::uint32_t height, PngBounds bounds) {
    return width > 0 && height > 0 && width <= bounds.side && height <= bounds.side &&
           std::int64_t{width} * height <= bounds.pixels;
}

// Whether the header chunk, where it comes first as it must, states a picture beyond `bounds`;
// looked at before libpng is given anything to allocate.
bool statesTooLarge(std::span<const std::byte> data, PngBounds bounds) {
    if (data.size() < kHeaderEnd || !std::equal(data.begin() + kHeaderTypeAt, data.begin() + kHeaderWidthAt,
                                                kHeaderType.begin(), [](std::byte actual, png_byte expected) {
                                                    return std::to_integer<png_byte>(actual) == expected;
                                                })) {
        return false;
    }
    return !fits(bigEndianAt(data, kHeaderWidthAt), bigEndianAt(data, kHeaderWidthAt + 4), bounds);
}

DecodedPng pngNotDecoded(PngFailure failure) {
    return DecodedPng{{}, failure};
}

// Reads the chunks before the pixels.
bool readHeader(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)) != 0) {  // NOLINT(cert-err52-cpp): libpng's way of failing
        return false;
    }
    png_read_info(png, info);
    return true;
}

// Asks for every kind of picture as 8-bit BGRA, the bitmap's own layout: palettes, grey levels,
// transparency chunks and 16-bit samples (their high byte) converted, opaque alpha added where
// the picture has none. No gamma is applied. libpng sizes its row buffers here, so the picture's
// size has been checked before.
bool askForBgra(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)) != 0) {  // NOLINT(cert-err52-cpp): libpng's way of failing
        return false;
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == std::size_t{png_get_image_width(png, info)} * kBgraBytes;
}

bool readPixels(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)) != 0) {  // NOLINT(cert-err52-cpp): libpng's way of failing
        return false;
    }
    png_read_image(png, rows);
    return true;
}

// The encoded bytes grow in a vector; running out of memory stops the encoder by libpng's jump,
// never by an exception through its frames.
void appendToVector(png_structp png, png_bytep data, std::size_t length) {
    auto* out = static_cast<std::vector<std::byte>*>(png_get_io_ptr(png));
    bool appended = false;
    try {
        const auto* first = reinterpret_cast<const std::byte*>(data);
        out->insert(out->end(), first, std::next(first, static_cast<std::ptrdiff_t>(length)));
        appended = true;
    } catch (const std::bad_alloc&) {
    }
    if (!appended) {
        png_error(png, "out of memory");
    }
}
void flushNothing(png_structp /*png*/) {}

bool fitsAfterEnlargement(const Bitmap& bitmap, int enlargement) {
    const std::int64_t width = std::int64_t{bitmap.width()} * enlargement;
    const std::int64_t height = std::int64_t{bitmap.height()} * enlargement;
    return enlargement >= 1 && width * height <= Bitmap::kMaxPixels;
}

// The colours of a picture that has no more than a palette holds, alpha counted, each with its
// place in the palette; the translucent ones first, so that the transparency chunk ends where
// they do. Icons mostly have a few dozen colours: written as palette indices, a thumbnail gives
// the compressor a quarter of the bytes (or less, packed), which is most of its time.
class Palette {
public:
    static constexpr std::size_t kMaxColours = 256;

    static std::optional<Palette> of(const Bitmap& bitmap) {
        Palette palette;
        for (int y = 0; y < bitmap.height(); ++y) {
            const auto row = bitmap.row(y);
            for (std::size_t x = 0; x < row.size(); ++x) {
                // Runs of one colour are the common case, enlarged pictures all runs.
                if ((x == 0 || row[x] != row[x - 1]) && !palette.add(row[x])) {
                    return std::nullopt;
                }
            }
        }
        palette.putTranslucentFirst();
        return palette;
    }

    std::uint8_t indexOf(Bgra colour) const { return slots_.at(slotOf(colour)).place; }
    std::span<const Bgra> colours() const { return std::span(colours_).first(count_); }
    std::size_t translucentCount() const {
        return static_cast<std::size_t>(
            std::ranges::count_if(colours(), [](Bgra c) { return c.a != kOpaque; }));
    }
    // The fewest bits a pixel can be written in.
    int bitDepth() const { return count_ <= 2 ? 1 : count_ <= 4 ? 2 : count_ <= 16 ? 4 : 8; }

private:
    // Open addressing, a quarter full at most, so that a probe seldom goes past its first slot.
    static constexpr int kSlotBits = 10;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    static constexpr std::uint32_t kGoldenRatio = 2654435769U;

    static std::uint32_t keyOf(Bgra colour) {
        return std::uint32_t{colour.b} | std::uint32_t{colour.g} << 8 | std::uint32_t{colour.r} << 16 |
               std::uint32_t{colour.a} << 24;
    }
    std::size_t slotOf(Bgra colour) const {
        const std::uint32_t key = keyOf(colour);
        // Fibonacci hashing: the product's top bits depend on every byte of the colour.
        std::size_t slot = (key * kGoldenRatio) >> (32 - kSlotBits);
        while (slots_.at(slot).used && slots_.at(slot).key != key) {
            slot = (slot + 1) % kSlots;
        }
        return slot;
    }
    bool add(Bgra colour) {
        Slot& slot = slots_.at(slotOf(colour));
        if (slot.used) {
            return true;
        }
        if (count_ == kMaxColours) {
            return false;
        }
        slot = Slot{true, keyOf(colour), static_cast<std::uint8_t>(count_)};
        colours_.at(count_++) = colour;
        return true;
    }
    void putTranslucentFirst() {
        std::stable_partition(colours_.begin(),
                              std::next(colours_.begin(), static_cast<std::ptrdiff_t>(count_)),
                              [](Bgra c) { return c.a != kOpaque; });
        for (std::size_t place = 0; place < count_; ++place) {
            slots_.at(slotOf(colours_.at(place))).place = static_cast<std::uint8_t>(place);
        }
    }

    std::array<Bgra, kMaxColours> colours_{};
    std::size_t count_ = 0;
    struct Slot {
        bool used = false;
        std::uint32_t key = 0;
        std::uint8_t place = 0;
    };
    std::array<Slot, kSlots> slots_{};
};

// One row of the bitmap with each pixel repeated `enlargement` times, into `out`, which has room
// for exactly that: RGBA bytes, or a palette index a pixel (libpng packs them).
void enlargeRow(std::span<const Bgra> row, int enlargement, std::span<std::uint8_t> out) {
    std::size_t at = 0;
    for (const Bgra pixel : row) {
        const std::array<std::uint8_t, kBgraBytes> rgba{pixel.r, pixel.g, pixel.b, pixel.a};
        for (int i = 0; i < enlargement; ++i, at += kBgraBytes) {
            std::memcpy(out.subspan(at, kBgraBytes).data(), rgba.data(), kBgraBytes);
        }
    }
}
void enlargeIndexRow(std::span<const Bgra> row, int enlargement, const Palette& palette,
                     std::span<std::uint8_t> out) {
    auto next = out.begin();
    for (const Bgra pixel : row) {
        next = std::fill_n(next, enlargement, palette.indexOf(pixel));
    }
}

void describePalette(png_structp png, png_infop info, const Palette& palette) {
    std::array<png_color, Palette::kMaxColours> entries{};
    std::array<png_byte, Palette::kMaxColours> alphas{};
    const auto colours = palette.colours();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        entries.at(i) = png_color{colours[i].r, colours[i].g, colours[i].b};
        alphas.at(i) = colours[i].a;
    }
    png_set_PLTE(png, info, entries.data(), static_cast<int>(colours.size()));
    if (const auto translucent = static_cast<int>(palette.translucentCount()); translucent > 0) {
        png_set_tRNS(png, info, alphas.data(), translucent, nullptr);
    }
}

// Each enlarged row is written `enlargement` times; `row` has room for one, in the layout the
// palette (if any) asks for. Kept out of line so that none of its variables lives in the frame
// that libpng's failure jumps back to.
[[gnu::noinline]] void writeImageSteps(png_structp png, png_infop info, const Bitmap& bitmap, int enlargement,
                                       const Palette* palette, std::span<std::uint8_t> row) {
    png_set_compression_level(png, kCompressionLevel);
    png_set_compression_mem_level(png, kCompressionMemoryLevel);
    png_set_compression_window_bits(png, kCompressionWindowBits);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width() * enlargement),
                 static_cast<png_uint_32>(bitmap.height() * enlargement), palette ? palette->bitDepth() : 8,
                 palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        describePalette(png, info, *palette);
    }
    png_write_info(png, info);
    if (palette) {
        png_set_packing(png);
        // Every index comes from the palette itself; libpng's check of each written pixel
        // against it took a sixth of a 128-pixel thumbnail's instructions.
        png_set_check_for_invalid_index(png, 0);
    }
    for (int y = 0; y < bitmap.height(); ++y) {
        if (palette) {
            enlargeIndexRow(bitmap.row(y), enlargement, *palette, row);
        } else {
            enlargeRow(bitmap.row(y), enlargement, row);
        }
        for (int i = 0; i < enlargement; ++i) {
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
}

bool writeImage(png_structp png, png_infop info, const Bitmap& bitmap, int enlargement,
                const Palette* palette, std::span<std::uint8_t> row) {
    if (setjmp(png_jmpbuf(png)) != 0) {  // NOLINT(cert-err52-cpp): libpng's way of failing
        return false;
    }
    writeImageSteps(png, info, bitmap, enlargement, palette, row);
    return true;
}
}  // namespace

DecodedPng decodePng(std::span<const std::byte> data, PngBounds bounds) {
    if (statesTooLarge(data, bounds)) {
        return pngNotDecoded(PngFailure::TooLarge);
    }
    ReadStructs read;
    if (read.info == nullptr) {
        return pngNotDecoded(PngFailure::TooLarge);
    }
    // As other PNG readers do: a damaged critical chunk spoils the picture, a damaged ancillary
    // one is passed over (libpng's defaults).
    png_set_chunk_malloc_max(read.png, std::min<png_alloc_size_t>(data.size(), kMaxAncillaryBytes));
    png_set_chunk_cache_max(read.png, 128);
    png_set_user_limits(read.png, bounds.side, bounds.side);
    png_set_keep_unknown_chunks(read.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(read.png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks.data(),
                                static_cast<int>(kIgnoredChunks.size() / kChunkNameBytes));
    PngReadSource source(data);
    if (!source.chunksFit()) {
        return pngNotDecoded(PngFailure::Malformed);
    }
    png_set_read_fn(read.png, &source, readFromSource);
#ifdef PNG_IGNORE_ADLER32  // not in every libpng build (Debian 13's has it not)
    if (source.inflatesPixelData()) {
        // The stored blocks the source hands on come with their true check; computing it again
        // would cost as much as copying them.
        png_set_option(read.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    }
#endif
    if (!readHeader(read.png, read.info)) {
        return pngNotDecoded(PngFailure::Malformed);
    }
    if (source.inflatesPixelData()) {
        // Past the chunks before the pixel data, the only critical checksums are those of the
        // pixel data's own chunks, which the source checks as it inflates them.
        png_set_crc_action(read.png, PNG_CRC_QUIET_USE, PNG_CRC_NO_CHANGE);
    }
    const png_uint_32 width = png_get_image_width(read.png, read.info);
    const png_uint_32 height = png_get_image_height(read.png, read.info);
    if (!fits(width, height, bounds)) {
        return pngNotDecoded(PngFailure::TooLarge);
    }
    if (!askForBgra(read.png, read.info)) {
        return pngNotDecoded(PngFailure::Malformed);
    }
    auto bitmap = Bitmap::create(static_cast<int>(width), static_cast<int>(height));
    if (!bitmap) {
        return pngNotDecoded(PngFailure::TooLarge);
    }
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = reinterpret_cast<png_bytep>(bitmap->row(static_cast<int>(y)).data());
    }
    if (!readPixels(read.png, rows.data())) {
        return pngNotDecoded(PngFailure::Malformed);
    }
    return DecodedPng{std::move(*bitmap), PngFailure::None};
}

std::optional<std::vector<std::byte>> encodePng(const Bitmap& bitmap, int enlargement) {
    if (bitmap.empty() || !fitsAfterEnlargement(bitmap, enlargement)) {
        return std::nullopt;
    }
    WriteStructs write;
    if (write.info == nullptr) {
        return std::nullopt;
    }
    std::vector<std::byte> encoded;
    png_set_write_fn(write.png, &encoded, appendToVector, flushNothing);
    const std::optional<Palette> palette = Palette::of(bitmap);
    const std::size_t pixels =
        static_cast<std::size_t>(bitmap.width()) * static_cast<std::size_t>(enlargement);
    std::vector<std::uint8_t> row(palette ? pixels : pixels * kBgraBytes);
    if (!writeImage(write.png, write.info, bitmap, enlargement, palette ? &*palette : nullptr, row)) {
        return std::nullopt;
    }
    return encoded;
}

}  // namespace quillbeck::platform
