// Writes program files made by the tests' own writers into a folder, each with the thumbnail a
// file manager should show for it at 128 pixels (the normal size) as <file>.expected.png, drawn
// here pixel by pixel from the same description. A file without icons gets no expected image.
// Usage: make_thumbnail_samples FOLDER

#include "support/NeFileBuilder.h"
#include "support/PeFileBuilder.h"

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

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

void saveExpected(const std::filesystem::path& file, const QImage& image) {
    image.save(QString::fromStdString(file.native() + ".expected.png"), "PNG");
}

// 16, 32 and 48 pixels: the 48 is enlarged twice to 96, its transparent corner kept.
void threeSizes(const std::filesystem::path& folder) {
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
    saveExpected(file, blocks(48, 2, tiles));
}

// A 256-pixel PNG image of one half-transparent colour, reduced to 128.
void largePng(const std::filesystem::path& folder) {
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
    saveExpected(file, blocks(128, 1, [](int, int) { return kColor; }));
}

// A 16-bit program's 32-pixel, 16-colour icon with a mask, enlarged four times.
void sixteenBit(const std::filesystem::path& folder) {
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
    saveExpected(file, blocks(32, 4, [&](int x, int y) {
                     if (transparent(x, y)) {
                         return 0x00000000u;
                     }
                     const auto& c = palette[index(x, y)];
                     return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
                 }));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        (void)std::fputs("usage: make_thumbnail_samples FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = std::span(argv, 2)[1];
    std::filesystem::create_directories(folder);
    threeSizes(folder);
    largePng(folder);
    sixteenBit(folder);
    save(folder / "no-icon.dll", programFile({}).contiguous());
    return 0;
}
