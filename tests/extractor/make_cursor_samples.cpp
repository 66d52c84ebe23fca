// Writes cursors made by the tests' own writers into a folder, for comparing the extractor with
// other tools: the frames of an animated cursor as files of their own (frame-0.cur, frame-1.cur,
// and frame-2.ico, a frame stored as an icon), the animated cursor made of them (animated.ani),
// and a 16-bit program holding cursor groups (sixteen-bit-cursors.exe).
// Usage: make_cursor_samples FOLDER

#include "support/CursorFileBuilder.h"

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

using namespace quillbeck::testing;

namespace {

void save(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 16-colour image with a transparent corner: its palette and its mask both count.
Bytes sixteenColours(int side) {
    std::vector<quillbeck::platform::Bgra> palette;
    for (int i = 0; i < 16; ++i) {
        palette.push_back(
            {static_cast<std::uint8_t>(i * 16), 64, static_cast<std::uint8_t>(255 - i * 16), 0});
    }
    return bitmapImage({.width = side,
                        .height = side,
                        .bitCount = 4,
                        .palette = palette,
                        .pixel = [](int x, int y) { return static_cast<std::uint32_t>((x + y) % 16); },
                        .transparent = [](int x, int y) { return x + y < 6; }});
}

Bytes pngOf(int side, QRgb color) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    return pngImage(image);
}

const std::vector<CursorImage>& arrowImages() {
    static const std::vector<CursorImage> images{
        {.width = 32, .height = 32, .hotspotX = 3, .hotspotY = 4, .image = solidImage(32, 32, 0xFF2040C0)},
        {.width = 16, .height = 16, .hotspotX = 1, .hotspotY = 2, .image = sixteenColours(16)}};
    return images;
}

const std::vector<CursorImage>& handImages() {
    static const std::vector<CursorImage> images{
        {.width = 48, .height = 48, .hotspotX = 40, .hotspotY = 7, .image = pngOf(48, 0xC0FFD000)}};
    return images;
}

}  // namespace

int main(int argc, char** argv) {
    const std::span arguments(argv, static_cast<std::size_t>(argc));
    if (arguments.size() != 2) {
        (void)std::fputs("usage: make_cursor_samples FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = arguments[1];
    std::filesystem::create_directories(folder);
    const Bytes arrow = cursorFile(arrowImages());
    const Bytes hand = cursorFile(handImages());
    const Bytes icon =
        iconFile({IconEntry{.width = 24, .height = 24, .image = solidImage(24, 24, 0xFF00A060)}});
    save(folder / "frame-0.cur", arrow);
    save(folder / "frame-1.cur", hand);
    save(folder / "frame-2.ico", icon);
    save(folder / "animated.ani", animatedCursor({arrow, hand, icon}));
    Bytes program = neProgramFile(neCursorGroup(1, arrowImages(), 1) + neCursorGroup(2, handImages(), 10));
    program.resize((program.size() + 15) / 16 * 16);  // the last resource padded, as linkers do
    save(folder / "sixteen-bit-cursors.exe", program);
    return 0;
}
