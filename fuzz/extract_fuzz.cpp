// Feeds arbitrary bytes to the extractor's work as a program file, an icon or cursor file or an
// animated cursor: the list of its groups (text and JSON), the icon or cursor file of each of its
// first groups of both kinds, and the PNG of the largest image and of the thumbnailer's choice.
// Every sanitizer report, leak or escaping exception is a finding, and so is an icon or cursor
// file whose directory does not lead exactly through its images to its end, an image in it that
// the icon core cannot outline, a PNG that does not decode, and a failure that still gives bytes.

#include "FuzzSupport.h"
#include "extractor/Extraction.h"
#include "icons/IconFileReader.h"
#include "icons/IconImageDecoder.h"
#include "icons/SignaturesAndResourceTypes.h"

#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace {
using namespace quillbeck;

void checkIconFile(std::span<const std::byte> file) {
    const auto header = readIconFileHeader(file);
    // A cursor group may be an animated cursor's frame stored as an icon: an icon file either way.
    const bool iconOrCursor = header && (header->type == kIconFileType || header->type == kCursorFileType);
    if (!iconOrCursor || header->reserved != 0 || header->count == 0 || header->count > kMostIconEntries) {
        __builtin_trap();
    }
    const auto entries = readIconDirectory(file, *header);
    if (!entries) {
        __builtin_trap();
    }
    std::uint64_t next = kIconFileHeaderSize + entries->size() * kIconDirectoryEntrySize;
    for (const IconDirectoryEntry& entry : *entries) {
        const auto image = entryImageData(file, entry);
        if (entry.imageOffset != next || !image) {
            __builtin_trap();  // a directory that does not lead through the images in order
        }
        next += entry.bytesInResource;
        // Only images whose headers read are copied; an icon file's reader takes them by the
        // program file's rules, which they were read by, or by the icon file's.
        if (!outlineIconImage(image->first(std::min(image->size(), kImageOutlineBytes)), kProgramFileRules) &&
            !outlineIconImage(image->first(std::min(image->size(), kImageOutlineBytes)), kIconFileRules)) {
            __builtin_trap();
        }
    }
    if (next != file.size()) {
        __builtin_trap();
    }
}

void checkPng(std::span<const std::byte> png) {
    const QImage image = QImage::fromData(QByteArray::fromRawData(reinterpret_cast<const char*>(png.data()),
                                                                  static_cast<qsizetype>(png.size())),
                                          "PNG");
    if (image.isNull()) {
        __builtin_trap();
    }
}

Extraction run(const ByteSource& source, ExtractRequest request) {
    request.inputPath = "input";
    Extraction extraction = extract(source, request);
    if (!extraction.ok() && !extraction.bytes.empty()) {
        __builtin_trap();
    }
    return extraction;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    const MemoryByteSource source(bytes);
    run(source, ExtractRequest{.format = ExtractFormat::List});
    run(source, ExtractRequest{.format = ExtractFormat::JsonList});
    for (const std::optional<GroupKind> kind :
         {std::optional<GroupKind>(), std::optional(GroupKind::Cursor)}) {
        for (std::size_t index = 0; index < 3; ++index) {
            const Extraction file =
                run(source, ExtractRequest{.format = ExtractFormat::IconFile, .kind = kind, .index = index});
            if (file.ok()) {
                checkIconFile(file.bytes);
            }
        }
        for (const int chosenFor : {0, 20}) {
            const Extraction png =
                run(source, ExtractRequest{.format = ExtractFormat::Png, .kind = kind, .size = chosenFor});
            if (png.ok()) {
                checkPng(png.bytes);
            }
        }
    }
    return 0;
}
