// Feeds arbitrary bytes to the thumbnailer's path as a whole program file: every image of the
// first icon group decoded, the choice for a size, the smooth reduction or the whole-factor
// enlargement, and the PNG. Sizes that reduce, keep and enlarge the usual icons. Every sanitizer
// report, leak or escaping exception is a finding, and so is a thumbnail whose longer side is
// not above half the size asked for and at most that size.

#include "FuzzSupport.h"
#include "icons/ByteSource.h"
#include "icons/ProgramThumbnail.h"

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {
void thumbnailAt(std::span<const std::byte> bytes, int size) {
    const quillbeck::ProgramThumbnail thumbnail =
        quillbeck::programThumbnail(quillbeck::MemoryByteSource(bytes), size);
    if (!thumbnail.ok()) {
        if (!thumbnail.png.empty()) {
            __builtin_trap();  // a failure that still gives an image
        }
        return;
    }
    const QImage image =
        QImage::fromData(QByteArray::fromRawData(reinterpret_cast<const char*>(thumbnail.png.data()),
                                                 static_cast<qsizetype>(thumbnail.png.size())),
                         "PNG");
    const int longer = std::max(image.width(), image.height());
    if (image.isNull() || longer > size || 2 * longer <= size) {
        __builtin_trap();  // no PNG, or not made to fit the size
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillbeck::fuzzing::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    for (const int thumbnailSize : {1, 20, 128}) {
        thumbnailAt(bytes, thumbnailSize);
    }
    return 0;
}
