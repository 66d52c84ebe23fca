#include "icons/ByteSource.h"
#include "icons/IconContainer.h"
#include "icons/IconEntryChoice.h"
#include "icons/IconFileReader.h"
#include "icons/SignaturesAndResourceTypes.h"
#include "icons/TIcon.h"
#include "platform/files/ByteWriter.h"
#include "platform/files/FileAccess.h"
#include "platform/system/Exceptions.h"
#include "platform/system/SystemErrorText.h"
#include "platform/text/Messages.h"

#include <limits>

namespace quillbeck {

namespace {

[[noreturn]] void throwCannotOpen(const std::string& path, int errorNumber) {
    throw explained(EFOpenError(messages::withPath(messages::kCannotOpenFile, path)),
                    "cannot open the icon file " + platform::quotedName(path) + ": " +
                        platform::systemErrorText(errorNumber));
}

[[noreturn]] void throwCannotRead(const std::string& path) {
    throw explained(EReadError(messages::localText(messages::kStreamReadError)),
                    "cannot read the icon file " + platform::quotedName(path) +
                        ": reading it failed or stopped before its end");
}

// An offset no image of a one-entry icon file can lie at: the entry's image is then missing.
constexpr std::uint32_t kMissingImageOffset = std::numeric_limits<std::uint32_t>::max();

// The entry as the icon file's directory states it, its image at `imageOffset`.
IconDirectoryEntry directoryEntryOf(const GroupIconEntry& entry, std::uint32_t imageOffset) {
    return IconDirectoryEntry{
        .width = entry.width,
        .height = entry.height,
        .colorCount = static_cast<std::uint16_t>(entry.colorCount | (entry.reserved << 8)),
        .planes = entry.planes,
        .bitCount = entry.bitCount,
        .bytesInResource = entry.bytesInResource,
        .imageOffset = imageOffset};
}

std::vector<std::byte> headerOnlyIconFile(const IconFileHeader& header) {
    std::vector<std::byte> out;
    platform::ByteWriter(out).write(header);
    return out;
}

std::vector<std::byte> oneEntryIconFile(IconFileHeader header, const IconDirectoryEntry& entry,
                                        std::span<const std::byte> image) {
    std::vector<std::byte> out;
    platform::ByteWriter write(out);
    header.count = 1;
    write.write(header);
    write.write(entry);
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

// Of a file too large to read whole, an icon file of the same header that holds only the entry
// decoding would choose, with its image right after the directory; marked missing where it does
// not lie inside the file or is larger than a resource may be. Where the directory is missing or
// holds nothing, the header alone. Decoding then finds what it would find in the whole file.
std::vector<std::byte> chosenImageFile(const ByteSource& file, const std::string& path) {
    const auto headerBytes = file.read(0, kIconFileHeaderSize);
    const auto header = headerBytes ? readIconFileHeader(*headerBytes) : std::nullopt;
    if (!header) {
        throwCannotRead(path);
    }
    if (header->type != kIconFileType || header->count == 0 || !directoryInside(*header, file.size())) {
        return headerOnlyIconFile(*header);
    }
    const IconContainer container = IconContainer::openIconFile(file);
    const auto& statements = container.statements(GroupKind::Icon, 0);
    if (!statements) {
        // The header and the directory lie inside the file: only reading them can have failed.
        throwCannotRead(path);
    }
    const ImageStatement& chosen = (*statements)[chooseIconFileStatement(*statements)];
    if (!chosen.place) {
        return oneEntryIconFile(*header, directoryEntryOf(chosen.entry, kMissingImageOffset), {});
    }
    const auto image = file.read(chosen.place->offset, static_cast<std::size_t>(chosen.place->size));
    if (!image) {
        throwCannotRead(path);
    }
    return oneEntryIconFile(*header, directoryEntryOf(chosen.entry, kOneEntryImageOffset), *image);
}

// The bytes of the icon file that decoding needs: the whole file, or of a large one its chosen
// image in an icon file of its own.
std::vector<std::byte> iconFileBytes(const std::string& path) {
    platform::OpenedFile opened = platform::openForLoading(path);
    if (!opened.ok()) {
        throwCannotOpen(path, opened.errorNumber);
    }
    const auto file = FileByteSource::fromHandle(std::move(opened.handle));
    if (!file) {
        throwCannotRead(path);
    }
    if (file->size() > kWholeIconFileLimit) {
        return chosenImageFile(*file, path);
    }
    auto whole = file->read(0, static_cast<std::size_t>(file->size()));
    if (!whole) {
        throwCannotRead(path);
    }
    return std::move(*whole);
}

}  // namespace

void TIcon::loadFromFile(const std::string& path) {
    try {
        loadFromBytes(iconFileBytes(path));
    } catch (EReadError& failure) {
        failure.explain(platform::quotedName(path) +
                        " is not an icon file: it is shorter than an icon file's header");
        throw;
    } catch (EInvalidGraphic& failure) {
        failure.explain(platform::quotedName(path) +
                        " is not an icon file: its header does not say it holds icons (a cursor, or another "
                        "kind of file)");
        throw;
    }
    fileName_ = path;
}

}  // namespace quillbeck
