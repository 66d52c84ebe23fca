// Writes the seed corpus of the fuzz targets: small icon files and program files of every kind
// the readers know, made by the tests' own writers. Run with the corpus folder as its argument.

#include "support/IconFileBuilder.h"
#include "support/NeFileBuilder.h"
#include "support/PeFileBuilder.h"

#include <QImage>
#include <filesystem>
#include <fstream>
#include <iostream>

using namespace quillbeck::testing;

namespace {
void save(const std::filesystem::path& file, const Bytes& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<quillbeck::platform::Bgra> palette(int entries) {
    std::vector<quillbeck::platform::Bgra> colors;
    for (int i = 0; i < entries; ++i) {
        colors.push_back({static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i),
                          static_cast<std::uint8_t>(i), 0});
    }
    return colors;
}

Bytes indexed(int size, int bits, bool coreHeader = false) {
    return bitmapImage(
        {.width = size,
         .height = size,
         .bitCount = bits,
         .palette = palette(1 << bits),
         .pixel = [bits](int x, int y) { return static_cast<std::uint32_t>((x + 3 * y) % (1 << bits)); },
         .transparent = [](int x, int y) { return x == y; },
         .coreHeader = coreHeader});
}

Bytes direct(int size, int bits, bool withMask = true) {
    return bitmapImage(
        {.width = size,
         .height = size,
         .bitCount = bits,
         .pixel = [](int x,
                     int y) { return static_cast<std::uint32_t>(0x80000000u | (x << 16) | (y << 8) | 7); },
         .transparent = [](int x, int) { return x == 0; },
         .withMask = withMask});
}

Bytes png(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 200));
    image.setPixel(1, 1, qRgba(0, 0, 0, 0));
    return pngImage(image);
}

IconEntry entry(std::uint8_t size, std::uint16_t colors, Bytes image) {
    return IconEntry{.width = size, .height = size, .colorCount = colors, .image = std::move(image)};
}

void writeIconFiles(const std::filesystem::path& folder) {
    save(folder / "one-bit.ico", iconFile({entry(8, 2, indexed(8, 1))}));
    save(folder / "four-bits.ico", iconFile({entry(7, 16, indexed(7, 4))}));
    save(folder / "eight-bits.ico", iconFile({entry(5, 0, indexed(5, 8))}));
    save(folder / "sixteen-bits.ico", iconFile({entry(6, 0, direct(6, 16))}));
    save(folder / "three-sizes.ico",
         iconFile({entry(4, 0, direct(4, 24)), entry(8, 0, direct(8, 32)), entry(12, 16, indexed(12, 4))}));
    save(folder / "png.ico", iconFile({entry(6, 0, png(6))}));
    save(folder / "stated-zero.ico", iconFile({entry(0, 0, direct(3, 32))}));
    save(folder / "standard.ico", iconFile({}, 0));
}

void writeProgramFiles(const std::filesystem::path& folder) {
    auto image = [](std::uint8_t size, std::uint16_t bits, Bytes data) {
        return GroupImage{.width = size, .height = size, .bitCount = bits, .image = std::move(data)};
    };
    save(folder / "pe32.exe", programFile({.resources = iconGroup(numbered(1), {image(8, 32, direct(8, 32))}),
                                           .resourceFileOffset = 0x400})
                                  .contiguous());
    save(folder / "pe32plus.dll",
         programFile({.pe32Plus = true,
                      .resources = iconGroup(named(u"MAINICON"),
                                             {image(4, 4, indexed(4, 4)), image(8, 1, indexed(8, 1))}, 1) +
                                   iconGroup(numbered(7), {image(6, 8, indexed(6, 8, true))}, 3)})
             .contiguous());
    save(folder / "png-and-no-mask.exe",
         programFile({.resources =
                          iconGroup(numbered(1), {image(6, 32, png(6)), image(5, 32, direct(5, 32, false))})})
             .contiguous());
    const std::vector<GroupImage> sixteenBit{image(4, 4, indexed(4, 4)), image(8, 1, indexed(8, 1))};
    Bytes sixteenBitFile = neProgramFile(
        {{3, 1, sixteenBit[0].image}, {3, 2, sixteenBit[1].image}, {14, 1, groupIconData(sixteenBit, 1)}});
    sixteenBitFile.resize((sixteenBitFile.size() + 15) / 16 * 16);  // the last resource padded, as linkers do
    save(folder / "sixteen-bit.exe", sixteenBitFile);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seed_corpus <corpus folder>\n";
        return 2;
    }
    const std::filesystem::path corpus(argv[1]);
    writeIconFiles(corpus / "icon_decode_fuzz");
    writeProgramFiles(corpus / "program_icon_fuzz");
    return 0;
}
