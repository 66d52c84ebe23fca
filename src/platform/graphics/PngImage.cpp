#include "platform/graphics/PngImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <span>

namespace quillbeck::platform {

std::optional<std::vector<std::byte>> encodePng(const Bitmap& bitmap) {
    if (bitmap.empty()) {
        return std::nullopt;
    }
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_ARGB32);
    if (image.isNull()) {
        return std::nullopt;
    }
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::span line(reinterpret_cast<QRgb*>(image.scanLine(y)),
                             static_cast<std::size_t>(image.width()));
        const auto row = bitmap.row(y);
        for (std::size_t x = 0; x < row.size(); ++x) {
            line[x] = qRgba(row[x].r, row[x].g, row[x].b, row[x].a);
        }
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    if (!writer.write(image)) {
        return std::nullopt;
    }
    const std::span bytes(reinterpret_cast<const std::byte*>(encoded.constData()),
                          static_cast<std::size_t>(encoded.size()));
    return std::vector<std::byte>(bytes.begin(), bytes.end());
}

}  // namespace quillbeck::platform
