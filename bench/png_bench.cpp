// PNG in the icon core (libpng), next to libspng measured in the same run: decoding a 256-pixel
// PNG icon image (as icon files hold them) and encoding a 1024-pixel thumbnail of a picture of
// many colours (a shaded 32-pixel picture enlarged 32 times), both libraries at the same settings
// (zlib level 1, its smaller tables, no filters). Then what those settings save against zlib's
// default level and against every filter tried, a whole thumbnail of a program file with a
// 32-pixel icon at 1024 pixels next to the same at 128, and the bytes they take.

#include "RatioReporter.h"
#include "icons/ByteSource.h"
#include "icons/ProgramThumbnail.h"
#include "platform/graphics/PngImage.h"
#include "platform/graphics/Stretch.h"
#include "support/IconFileBuilder.h"
#include "support/PeFileBuilder.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <png.h>
#include <spng.h>
#include <string>

namespace {

using namespace quillbeck;
using namespace quillbeck::testing;
using platform::Bgra;
using platform::Bitmap;

// The compression settings the thumbnailer writes with (platform/graphics/PngImage.cpp).
constexpr int kThumbnailLevel = 1;
// These values are repeated by hand and nothing checks them. If the thumbnailer's settings change,
// they have to follow, or the two libraries are compared at different work.
constexpr int kThumbnailMemoryLevel = 4;
// A window of 2^13 = 8192 bytes. A 1024-pixel RGBA row takes 4096 bytes plus its filter byte, so
// deflate can match the row directly above, 4097 bytes back, but not the one two rows up, 8194
// bytes back.
constexpr int kThumbnailWindowBits = 13;

// An icon-like picture: a round shape with a soft edge, shaded, on a transparent ground.
Bitmap iconPicture(int size) {
    Bitmap picture = *Bitmap::create(size, size);
    // The middle lies between pixels for an even size (127.5 for 256), which keeps the shape
    // symmetric.
    const double centre = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double distance = std::hypot(x - centre, y - centre) / centre;
            // The alpha is full up to a distance of 0.875 and falls to zero over the last eighth
            // of the radius: at 0.95 it is 0.4 * 255 = 102. Corners lie at about 1.41, where the
            // negative value is clamped to 0 before the cast to an unsigned byte.
            const auto alpha = static_cast<std::uint8_t>(std::clamp((1.0 - distance) * 8.0, 0.0, 1.0) * 255);
            // Red rises along x and blue along y, so the pixels of a 32-pixel picture all differ
            // in colour. The colour is stored as it is, not multiplied by the alpha, even where
            // the pixel is transparent.
            picture.setPixel(x, y,
                             Bgra{static_cast<std::uint8_t>(255 * y / size), static_cast<std::uint8_t>(128),
                                  static_cast<std::uint8_t>(255 * x / size), alpha});
        }
    }
    return picture;
}

// Packs the pixels from the top row down with no padding between rows. Both encoders rely on that:
// libpngEncode steps by width * 4, and libspng is handed the whole buffer as one image.
std::vector<std::uint8_t> rgbaOf(const Bitmap& bitmap) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (const Bgra pixel : bitmap.row(y)) {
            rgba.insert(rgba.end(), {pixel.r, pixel.g, pixel.b, pixel.a});
        }
    }
    return rgba;
}

struct LibpngWrite {
    std::vector<std::byte> bytes;
};

// The write callback for libpng, which calls it many times with pieces of the file. The pieces are
// joined in the order they come, and the target is the pointer that libpngEncode registered with
// png_set_write_fn.
void appendToBuffer(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<LibpngWrite*>(png_get_io_ptr(png));
    const auto* first = reinterpret_cast<const std::byte*>(data);
    out->bytes.insert(out->bytes.end(), first, first + length);
}

// libpng at other settings than the program's, from RGBA bytes made beforehand.
std::vector<std::byte> libpngEncode(const Bitmap& bitmap, const std::vector<std::uint8_t>& rgba, int level,
                                    int filters) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    LibpngWrite out;
    // With no error handler given, a libpng error prints a message and jumps back here with a
    // non-zero value, which skips the block and goes on to the clean-up. Make no object with a
    // destructor inside the block, since the jump would not run it.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &out, appendToBuffer, nullptr);
        png_set_compression_level(png, level);
        // This is a mask: PNG_FILTER_NONE leaves every row unfiltered, while PNG_ALL_FILTERS lets
        // libpng choose a filter for each row. Left unset, libpng would filter 8-bit RGBA by its
        // own default.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
        png_set_compression_mem_level(png, kThumbnailMemoryLevel);
        png_set_compression_window_bits(png, kThumbnailWindowBits);
        png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width()),
                     static_cast<png_uint_32>(bitmap.height()), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const auto stride = static_cast<std::size_t>(bitmap.width()) * 4;
        for (int y = 0; y < bitmap.height(); ++y) {
            png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * stride);
        }
        png_write_end(png, nullptr);
    }
    // Stands after the block so that the normal path and the error path both free the two
    // structures.
    png_destroy_write_struct(&png, &info);
    return out.bytes;
}

// Asks for the decoded size first, because libspng writes into a buffer the caller provides: a
// 256-pixel icon needs 256 * 256 * 4 = 262144 bytes. The context reads straight from the given
// data, which has to outlive it.
std::vector<std::uint8_t> spngDecode(const std::vector<std::byte>& data) {
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_buffer(context, data.data(), data.size());
    std::size_t size = 0;
    spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size);
    std::vector<std::uint8_t> rgba(size);
    spng_decode_image(context, rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    spng_ctx_free(context);
    return rgba;
}

// libspng at the program's settings, from RGBA bytes made beforehand (it takes no BGRA).
std::vector<std::byte> spngEncode(const Bitmap& bitmap, const std::vector<std::uint8_t>& rgba) {
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    // Makes libspng collect the file in memory of its own, which spng_get_png_buffer hands over
    // below.
    spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(context, SPNG_IMG_COMPRESSION_LEVEL, kThumbnailLevel);
    spng_set_option(context, SPNG_IMG_MEM_LEVEL, kThumbnailMemoryLevel);
    spng_set_option(context, SPNG_IMG_WINDOW_BITS, kThumbnailWindowBits);
    // The counterpart of PNG_FILTER_NONE; without it libspng would spend time choosing filters and
    // the comparison would be uneven.
    spng_set_option(context, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    // The three zeros are the compression method, the filter method and the interlacing: deflate,
    // the standard filter set and none.
    spng_ihdr header{static_cast<std::uint32_t>(bitmap.width()),
                     static_cast<std::uint32_t>(bitmap.height()),
                     8,
                     SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
                     0,
                     0,
                     0};
    spng_set_ihdr(context, &header);
    // SPNG_FMT_PNG means the pixels already have the header's format, so nothing is converted and
    // the length has to be exactly width * height * 4. SPNG_ENCODE_FINALIZE writes the closing
    // chunk, so the file is complete before the buffer is fetched.
    spng_encode_image(context, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t length = 0;
    int error = 0;
    // Ownership of the buffer passes to this function, so it is copied into the vector and then
    // released with free, not delete. The copy is part of the time measured for libspng.
    void* buffer = spng_get_png_buffer(context, &length, &error);
    const auto* first = static_cast<const std::byte*>(buffer);
    std::vector<std::byte> bytes(first, first + length);
    std::free(buffer);  // NOLINT(cppcoreguidelines-no-malloc)
    spng_ctx_free(context);
    return bytes;
}

// Made on the first call and kept until the program ends, so later calls cost next to nothing
// inside a timed loop. Level 6 and all filters are this icon's own, but the memory level and
// window bits come from libpngEncode, so changing those constants changes this input too.
const std::vector<std::byte>& iconPng() {
    static const Bitmap picture = iconPicture(256);
    static const std::vector<std::byte> png = libpngEncode(picture, rgbaOf(picture), 6, PNG_ALL_FILTERS);
    return png;
}

const Bitmap& thumbnail1024() {
    static const Bitmap enlarged = *platform::stretched(iconPicture(32), 1024, 1024);
    return enlarged;
}

const std::vector<std::uint8_t>& thumbnail1024Rgba() {
    static const std::vector<std::uint8_t> rgba = rgbaOf(thumbnail1024());
    return rgba;
}

// The icon is a single flat colour, unlike the picture in thumbnail1024, so the byte counts of the
// program thumbnails and of the plain encodes are not comparable with each other.
const Bytes& programWith32PixelIcon() {
    static const Bytes program =
        programFile(
            {.resources = iconGroup(numbered(1), {GroupImage{.image = solidImage(32, 32, 0xFF3060C0u)}})})
            .contiguous();
    return program;
}

constexpr int kZlibDefaultLevel = 6;

void BM_DecodeIconPng(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::decodePng(iconPng()).bitmap);
    }
}
void BM_DecodeIconPng_libspng(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(spngDecode(iconPng()));
    }
}
void BM_EncodeThumbnail1024(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::encodePng(thumbnail1024()));
    }
    // Encodes once more after the loop, when the timer has stopped, just to learn the size.
    // PngReporter looks the counter up by the name "bytes".
    state.counters["bytes"] = static_cast<double>(platform::encodePng(thumbnail1024())->size());
}
void BM_EncodeThumbnail1024_libspng(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(spngEncode(thumbnail1024(), thumbnail1024Rgba()));
    }
    state.counters["bytes"] = static_cast<double>(spngEncode(thumbnail1024(), thumbnail1024Rgba()).size());
}
// The shared body of the two variants below. Each changes one setting from the thumbnailer's, the
// level or the filters, so that a difference can be put down to that setting.
void libpngEncodeAt(benchmark::State& state, int level, int filters) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(libpngEncode(thumbnail1024(), thumbnail1024Rgba(), level, filters));
    }
    state.counters["bytes"] =
        static_cast<double>(libpngEncode(thumbnail1024(), thumbnail1024Rgba(), level, filters).size());
}
void BM_EncodeThumbnail1024_DefaultLevel(benchmark::State& state) {
    libpngEncodeAt(state, kZlibDefaultLevel, PNG_FILTER_NONE);
}
void BM_EncodeThumbnail1024_EveryFilter(benchmark::State& state) {
    libpngEncodeAt(state, kThumbnailLevel, PNG_ALL_FILTERS);
}
// The source is set up once outside the loop, so an iteration times the way from the program's
// bytes to the finished PNG at the given size.
void programThumbnailAt(benchmark::State& state, int size) {
    const MemoryByteSource source(programWith32PixelIcon());
    for (auto _ : state) {
        benchmark::DoNotOptimize(programThumbnail(source, size));
    }
    state.counters["bytes"] = static_cast<double>(programThumbnail(source, size).png.size());
}
void BM_ProgramThumbnail128(benchmark::State& state) {
    programThumbnailAt(state, 128);
}
void BM_ProgramThumbnail1024(benchmark::State& state) {
    programThumbnailAt(state, 1024);
}

// Each benchmark is registered under its function's name, the text by which PngReporter finds it.
// The row labels there also state these units, so change both together.
BENCHMARK(BM_DecodeIconPng)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeIconPng_libspng)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeThumbnail1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeThumbnail1024_libspng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeThumbnail1024_DefaultLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeThumbnail1024_EveryFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramThumbnail128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramThumbnail1024)->Unit(benchmark::kMillisecond);

class PngReporter : public benchmarking::RatioReporter {
public:
    // The library calls this after the last benchmark has run, so both sides of each row have been
    // measured whatever the order of registration.
    void Finalize() override {
        ConsoleReporter::Finalize();
        // The console's last colour code stays on a line of its own, before the rows.
        std::printf("\n");
        timeRow("decode a 256-pixel PNG icon image (us)", "BM_DecodeIconPng", "libspng",
                "BM_DecodeIconPng_libspng");
        timeRow("encode a 1024-pixel thumbnail, level 1 (ms)", "BM_EncodeThumbnail1024", "libspng",
                "BM_EncodeThumbnail1024_libspng");
        timeRow("encode a 1024-pixel thumbnail: level 1 against zlib's default 6 (ms)",
                "BM_EncodeThumbnail1024", "libpng at level 6", "BM_EncodeThumbnail1024_DefaultLevel");
        timeRow("encode a 1024-pixel thumbnail: unfiltered against every filter tried per row (ms)",
                "BM_EncodeThumbnail1024", "libpng trying every filter", "BM_EncodeThumbnail1024_EveryFilter");
        byteRow("a 1024-pixel thumbnail: unfiltered against every filter tried per row (bytes)",
                "BM_EncodeThumbnail1024", "libpng trying every filter", "BM_EncodeThumbnail1024_EveryFilter");
        byteRow("a 1024-pixel thumbnail, level 1 against level 6 (bytes)", "BM_EncodeThumbnail1024",
                "libpng at level 6", "BM_EncodeThumbnail1024_DefaultLevel");
        // The larger thumbnail has (1024 / 128)^2 = 64 times the pixels, which is the figure to
        // hold the time ratio against.
        timeRow("a 1024-pixel thumbnail of a 32-pixel icon (ms)", "BM_ProgramThumbnail1024",
                "the 128-pixel one", "BM_ProgramThumbnail128");
        byteRow("a 1024-pixel thumbnail of a 32-pixel icon (bytes)", "BM_ProgramThumbnail1024",
                "the 128-pixel one", "BM_ProgramThumbnail128");
    }

private:
    // Both names are looked up as text, so the compiler does not notice when a benchmark is
    // renamed and a row here is not.
    void timeRow(const char* work, const char* ours, const char* peerName, const char* peer) {
        printRatioRow(work, time(ours), peerName, time(peer), 3);
    }
    // Works just for benchmarks that set the "bytes" counter; the two decoding ones do not.
    void byteRow(const char* work, const char* ours, const char* peerName, const char* peer) {
        printRatioRow(work, counter(ours, "bytes"), peerName, counter(peer, "bytes"), 0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The inputs are made before anything is timed.
    (void)iconPng();
    (void)thumbnail1024();
    (void)programWith32PixelIcon();
    // Takes the library's own options, such as --benchmark_filter, out of argv.
    benchmark::Initialize(&argc, argv);
    PngReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
