// Writes program files made by the tests' own writers into a folder, each with the thumbnail a
// file manager should show for it at each given size (128 pixels, the normal size, when none is
// given) as <file>.expected-<size>.png, drawn here pixel by pixel from the same description. A
// file without icons gets no expected image.
// Usage: make_thumbnail_samples FOLDER [SIZE...]

#include "support/NeFileBuilder.h"
#include "support/PeFileBuilder.h"

#include <QImage>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace quillbeck::testing;

namespace {

using Pixel = std::function<std::uint32_t(int x, int y)>;  // 0xAARRGGBB

void save(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The image `pixel` describes at `side` x `side`, each pixel made a `factor` x `factor` block.
QImage blocks(int side, int factor, const Pixel& pixel) {
    QImage image(side * factor, side * factor, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, pixel(x / factor, y / factor));
        }
    }
    return image;
}

// A program file's chosen icon image: `side` x `side` pixels as `pixel` describes them.
struct Sample {
    std::filesystem::path file;
    int side;
    Pixel pixel;
};

// The thumbnail at `size`: an icon no larger enlarged by the largest whole factor that fits, a
// larger one reduced. The reduction is drawn by sampling, which equals a smooth reduction only
// for an image of one colour, as every sample's image larger than the sizes asked for is.
QImage expectedThumbnail(const Sample& sample, int size) {
    if (sample.side <= size) {
        return blocks(sample.side, size / sample.side, sample.pixel);
    }
    return blocks(size, 1,
                  [&](int x, int y) { return sample.pixel(x * sample.side / size, y * sample.side / size); });
}

void saveExpected(const Sample& sample, int size) {
    expectedThumbnail(sample, size)
        .save(QString::fromStdString(sample.file.native() + ".expected-" + std::to_string(size) + ".png"),
              "PNG");
}

// 16, 32 and 48 pixels: the 48 is enlarged (twice to 96 at 128), its transparent corner kept.
Sample threeSizes(const std::filesystem::path& folder) {
    const Pixel tiles = [](int x, int y) {
        if (x < 24 && y < 24) {
            return 0x00000000u;
        }
        return (x / 6 + y / 6) % 2 == 0 ? 0xFF2040C0u : 0xFFFFD000u;
    };
    auto solid = [](int side, std::uint32_t argb) {
        return GroupImage{.width = static_cast<std::uint8_t>(side),
                          .height = static_cast<std::uint8_t>(side),
                          .image = solidImage(side, side, argb)};
    };
    const GroupImage large{
        .width = 48, .height = 48, .image = bitmapImage({.width = 48, .height = 48, .pixel = tiles})};
    const auto file = folder / "three-sizes.exe";
    save(file, programFile({.resources = iconGroup(numbered(1),
                                                   {solid(16, 0xFFFF0000), solid(32, 0xFF00FF00), large})})
                   .contiguous());
    return {file, 48, tiles};
}

// A 256-pixel PNG image of one half-transparent colour, reduced to smaller sizes.
Sample largePng(const std::filesystem::path& folder) {
    constexpr std::uint32_t kColor = 0x8000A060;
    QImage png(256, 256, QImage::Format_ARGB32);
    png.fill(QColor::fromRgba(kColor));
    const auto file = folder / "large-png.dll";
    save(file,
         programFile({.pe32Plus = true,
                      .resources = iconGroup(
                          named(u"APP"),
                          {GroupImage{.width = 32, .height = 32, .image = solidImage(32, 32, 0xFFFF0000)},
                           GroupImage{.width = 0, .height = 0, .image = pngImage(png)}})})
             .contiguous());
    return {file, 256, [](int, int) { return kColor; }};
}

// A 16-bit program's 32-pixel, 16-colour icon with a mask, enlarged (four times at 128).
Sample sixteenBit(const std::filesystem::path& folder) {
    std::vector<quillbeck::platform::Bgra> palette;
    for (int i = 0; i < 16; ++i) {
        palette.push_back(
            {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 16), 128, 0});
    }
    const auto index = [](int x, int y) { return static_cast<std::uint32_t>((x + y) / 4 % 16); };
    const auto transparent = [](int x, int y) { return (x - 16) * (x - 16) + (y - 16) * (y - 16) > 15 * 15; };
    const Bytes image = bitmapImage({.width = 32,
                                     .height = 32,
                                     .bitCount = 4,
                                     .palette = palette,
                                     .pixel = index,
                                     .transparent = transparent});
    const std::vector<GroupImage> group{{.width = 32, .height = 32, .bitCount = 4, .image = image}};
    const auto file = folder / "sixteen-bit.exe";
    Bytes program = neProgramFile({{3, 1, image}, {14, 1, groupIconData(group, 1)}});
    program.resize((program.size() + 15) / 16 * 16);  // the last resource padded, as linkers do
    save(file, program);
    return {file, 32, [=](int x, int y) {
                if (transparent(x, y)) {
                    return 0x00000000u;
                }
                const auto& c = palette[index(x, y)];
                return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
            }};
}

// Below this a file's smaller images would be the ones shown, which the samples do not describe.
constexpr int kSmallestExpectedSize = 64;
constexpr int kLargestExpectedSize = 1024;
constexpr int kNormalSize = 128;

std::optional<std::vector<int>> sizesOf(std::span<char*> arguments) {
    std::vector<int> sizes;
    for (const char* argument : arguments) {
        const std::string_view text(argument);
        int size = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
        if (error != std::errc{} || end != text.data() + text.size() || size < kSmallestExpectedSize ||
            size > kLargestExpectedSize) {
            return std::nullopt;
        }
        sizes.push_back(size);
    }
    if (sizes.empty()) {
        sizes.push_back(kNormalSize);
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    const std::span arguments(argv, static_cast<std::size_t>(argc));
    const auto sizes = arguments.size() >= 2 ? sizesOf(arguments.subspan(2)) : std::nullopt;
    if (!sizes) {
        (void)std::fputs("usage: make_thumbnail_samples FOLDER [SIZE...], each size from 64 to 1024\n",
                         stderr);
        return 2;
    }
    const std::filesystem::path folder = arguments[1];
    std::filesystem::create_directories(folder);
    for (const Sample& sample : {threeSizes(folder), largePng(folder), sixteenBit(folder)}) {
        for (const int size : *sizes) {
            saveExpected(sample, size);
        }
    }
    save(folder / "no-icon.dll", programFile({}).contiguous());
    return 0;
}
