#pragma once

// Writers of the small icon files and icon images that the tests read.

#include "platform/graphics/Bitmap.h"

#include <QBuffer>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeck::testing {

using Bytes = std::vector<std::byte>;

inline void putU8(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::byte>(value & 0xFF));
}
inline void putU16(Bytes& out, std::uint32_t value) {
    putU8(out, value);
    putU8(out, value >> 8);
}
inline void putU32(Bytes& out, std::uint32_t value) {
    putU16(out, value);
    putU16(out, value >> 16);
}
inline void patchU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
    }
}
inline void patchU16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes.at(at) = static_cast<std::byte>(value & 0xFF);
    bytes.at(at + 1) = static_cast<std::byte>((value >> 8) & 0xFF);
}
inline void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}
inline std::string asString(const Bytes& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A bitmap image as icon files and program files hold it: header, colour table, colour pixels
// bottom row first, then the mask.
struct BitmapImage {
    int width = 1;
    int height = 1;
    int bitCount = 32;
    // Up to 8 bits per pixel; filled up with black to the full table.
    std::vector<platform::Bgra> palette{};
    // A palette index; for 16 bits the 5-5-5 value; for 24 and 32 bits 0xAARRGGBB.
    std::function<std::uint32_t(int x, int y)> pixel = [](int, int) { return 0u; };
    std::function<bool(int x, int y)> transparent = [](int, int) { return false; };
    bool withMask = true;
    // The 12-byte header with 3-byte colour table entries.
    bool coreHeader = false;
    std::uint32_t headerSizeField = 40;
    // What the header states as its height; 2 x height when not given.
    std::optional<std::uint32_t> heightField{};
    std::uint32_t compression = 0;
};

inline std::uint32_t paddedRow(int width, int bits) {
    return (static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(bits) + 31) / 32 * 4;
}

inline void putHeader(Bytes& out, const BitmapImage& image) {
    const std::uint32_t heightField =
        image.heightField.value_or(2 * static_cast<std::uint32_t>(image.height));
    if (image.coreHeader) {
        putU32(out, 12);
        putU16(out, static_cast<std::uint32_t>(image.width));
        putU16(out, heightField);
        putU16(out, 1);
        putU16(out, static_cast<std::uint32_t>(image.bitCount));
        return;
    }
    putU32(out, image.headerSizeField);
    putU32(out, static_cast<std::uint32_t>(image.width));
    putU32(out, heightField);
    putU16(out, 1);
    putU16(out, static_cast<std::uint32_t>(image.bitCount));
    putU32(out, image.compression);
    putU32(out, paddedRow(image.width, image.bitCount) * static_cast<std::uint32_t>(image.height));
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
}

inline void putColorTable(Bytes& out, const BitmapImage& image) {
    if (image.bitCount > 8) {
        return;
    }
    for (std::size_t i = 0; i < (std::size_t{1} << image.bitCount); ++i) {
        const platform::Bgra color = i < image.palette.size() ? image.palette[i] : platform::Bgra{};
        putU8(out, color.b);
        putU8(out, color.g);
        putU8(out, color.r);
        if (!image.coreHeader) {
            putU8(out, 0);
        }
    }
}

inline void putPixelRow(Bytes& out, const BitmapImage& image, int y) {
    Bytes row(paddedRow(image.width, image.bitCount));
    for (int x = 0; x < image.width; ++x) {
        const std::uint32_t value = image.pixel(x, y);
        const auto at = static_cast<std::size_t>(x);
        switch (image.bitCount) {
            case 32:
                row[4 * at + 3] = static_cast<std::byte>(value >> 24);
                [[fallthrough]];
            case 24: {
                const std::size_t bytes = image.bitCount / 8;
                row[bytes * at] = static_cast<std::byte>(value & 0xFF);
                row[bytes * at + 1] = static_cast<std::byte>((value >> 8) & 0xFF);
                row[bytes * at + 2] = static_cast<std::byte>((value >> 16) & 0xFF);
                break;
            }
            case 16:
                row[2 * at] = static_cast<std::byte>(value & 0xFF);
                row[2 * at + 1] = static_cast<std::byte>((value >> 8) & 0xFF);
                break;
            case 1:
            case 2:
            case 4:
            case 8: {
                const std::size_t bit = at * static_cast<std::size_t>(image.bitCount);
                const unsigned shift = 8 - static_cast<unsigned>(image.bitCount) - bit % 8;
                row[bit / 8] |= static_cast<std::byte>(value << shift);
                break;
            }
            default:
                break;  // a bit count no image has: its row stays zero
        }
    }
    append(out, row);
}

inline void putMaskRow(Bytes& out, const BitmapImage& image, int y) {
    Bytes row(paddedRow(image.width, 1));
    for (int x = 0; x < image.width; ++x) {
        if (image.transparent(x, y)) {
            row[static_cast<std::size_t>(x / 8)] |= static_cast<std::byte>(0x80 >> (x % 8));
        }
    }
    append(out, row);
}

inline Bytes bitmapImage(const BitmapImage& image) {
    Bytes out;
    putHeader(out, image);
    putColorTable(out, image);
    for (int y = image.height - 1; y >= 0; --y) {
        putPixelRow(out, image, y);
    }
    if (image.withMask) {
        for (int y = image.height - 1; y >= 0; --y) {
            putMaskRow(out, image, y);
        }
    }
    return out;
}

// A colour written 0xAARRGGBB as the bytes of a decoded pixel.
inline platform::Bgra bgraOf(std::uint32_t argb) {
    return platform::Bgra{static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 8),
                          static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 24)};
}

// A 32-bit image of one colour, 0xAARRGGBB, with an opaque mask.
inline Bytes solidImage(int width, int height, std::uint32_t argb) {
    return bitmapImage(
        {.width = width, .height = height, .bitCount = 32, .pixel = [argb](int, int) { return argb; }});
}

inline Bytes pngImage(const QImage& image) {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const auto bytes =
        std::as_bytes(std::span(encoded.constData(), static_cast<std::size_t>(encoded.size())));
    return Bytes(bytes.begin(), bytes.end());
}

// One image of an icon file, as its directory entry states it.
struct IconEntry {
    std::uint8_t width = 32;
    std::uint8_t height = 32;
    std::uint16_t colorCount = 0;
    Bytes image{};
    // What the entry states instead of the true length and position of its image.
    std::optional<std::uint32_t> bytesInResource{};
    std::optional<std::uint32_t> imageOffset{};
};

// An icon file: header, directory, then the images in entry order.
inline Bytes iconFile(const std::vector<IconEntry>& entries, std::uint16_t type = 1,
                      std::optional<std::uint16_t> count = std::nullopt) {
    Bytes out;
    putU16(out, 0);
    putU16(out, type);
    putU16(out, count.value_or(static_cast<std::uint16_t>(entries.size())));
    std::uint32_t imageOffset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    for (const IconEntry& entry : entries) {
        putU8(out, entry.width);
        putU8(out, entry.height);
        putU16(out, entry.colorCount);
        putU16(out, 1);
        putU16(out, 32);
        putU32(out, entry.bytesInResource.value_or(static_cast<std::uint32_t>(entry.image.size())));
        putU32(out, entry.imageOffset.value_or(imageOffset));
        imageOffset += static_cast<std::uint32_t>(entry.image.size());
    }
    for (const IconEntry& entry : entries) {
        append(out, entry.image);
    }
    return out;
}

}  // namespace quillbeck::testing
