#pragma once

// Program files with icons for the tests of the thumbnails and of the extractor, and reading back
// the PNG files they make.

#include "icons/ByteSource.h"
#include "support/PeFileBuilder.h"

#include <QByteArray>
#include <QImage>
#include <array>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace quillbeck::testing {

// A 32-bit image of one colour, 0xAARRGGBB, without any alpha unless the colour has some.
inline GroupImage solidGroupImage(int width, int height, std::uint32_t argb, std::uint16_t bits = 32) {
    return GroupImage{.width = static_cast<std::uint8_t>(width),
                      .height = static_cast<std::uint8_t>(height),
                      .bitCount = bits,
                      .image = solidImage(width, height, argb)};
}

// A PE file whose first icon group holds `images`.
inline Bytes programWithIcons(const std::vector<GroupImage>& images) {
    return programFile({.resources = iconGroup(numbered(1), images)}).contiguous();
}

// Everything read from `descriptor` until its end.
inline std::string readAll(int descriptor) {
    std::string bytes;
    std::array<char, 4096> buffer{};
    for (ssize_t got = 0; (got = ::read(descriptor, buffer.data(), buffer.size())) > 0;) {
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

inline QImage pngPixels(const std::vector<std::byte>& png) {
    return QImage::fromData(
        QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())), "PNG");
}

// Straight-alpha pixel as 0xAARRGGBB.
inline std::uint32_t argbAt(const QImage& image, int x, int y) {
    return image.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

}  // namespace quillbeck::testing
