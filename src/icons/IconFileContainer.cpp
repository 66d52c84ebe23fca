/*
 * Recognises icon and cursor files by their header and directory, and presents such a file to
 * IconContainer as a reader with one group. The opener reads the directory through
 * readIconDirectoryAt, which turns its entries into statements, and the reader keeps these and
 * answers from them without going back to the source. readIconDirectoryAt also takes a file that
 * lies at some offset within a larger source, so its image places are counted from the start of
 * the source.
 */
#include "icons/ContainerReader.h"
#include "icons/IconFileReader.h"
#include "icons/SignaturesAndResourceTypes.h"

#include <algorithm>

namespace quillbeck {

namespace {
bool passes(const IconFileHeader& header, IconFileHeaderCheck check) {
    // By name, the reserved field is not looked at and a cursor type is refused; by content,
    // reserved must be 0 and both types pass.
    if (check == IconFileHeaderCheck::ByName) {
        return header.type == kIconFileType;
    }
    return header.reserved == 0 && (header.type == kIconFileType || header.type == kCursorFileType);
}

ImageStatement statementOf(const IconDirectoryEntry& stated, std::uint16_t type, const ResourcePlace& file) {
    ImageStatement statement;
    // The 16-bit colour count is split into its low and high bytes, which colorsOf() joins again:
    // 272 becomes 16 and 1. The id is 0, as a file's images have no resource number.
    statement.entry = GroupIconEntry{stated.width,
                                     stated.height,
                                     static_cast<std::uint8_t>(stated.colorCount & 0xFF),
                                     static_cast<std::uint8_t>(stated.colorCount >> 8),
                                     stated.planes,
                                     stated.bitCount,
                                     stated.bytesInResource,
                                     0};
    if (type == kCursorFileType) {
        // In a cursor file these two fields hold the hotspot, so they are cleared in the entry
        // lest they be taken for planes and a bit depth.
        statement.hotspot = Hotspot{stated.planes, stated.bitCount};
        statement.entry.planes = 0;
        statement.entry.bitCount = 0;
    }
    // An image must lie inside the file, and be no larger than a resource may be.
    if (platform::rangeInside(stated.imageOffset, stated.bytesInResource, file.size) &&
        stated.bytesInResource <= kMaxResourceBytes) {
        // The stated offset counts from the file's start. For a file at 4000, an image at 22 lies
        // at 4022 in the source.
        statement.place = ResourcePlace{file.offset + stated.imageOffset, stated.bytesInResource};
    }
    // A statement without a place is still returned, so statement indexes keep matching the
    // directory's entries.
    return statement;
}

// An icon or cursor file holds one group, its directory the file itself.
class IconDirectoryFile final : public ContainerReader {
public:
    IconDirectoryFile(std::uint64_t size, IconDirectoryStatements directory)
        : size_(size), directory_(std::move(directory)) {}

    std::size_t groupCount(GroupKind kind) const override { return kind == kindOfFile() ? 1 : 0; }
    // With neither number nor name in the label, IconContainer::find() does not match this group.
    GroupLabel groupLabel(GroupKind /*kind*/, std::size_t /*index*/) const override { return {}; }
    std::optional<ResourcePlace> directoryPlace(GroupKind kind, std::size_t index) const override {
        // This place serves IconContainer as the key under which it keeps the statements;
        // readDirectory() does not use it.
        return index < groupCount(kind) ? std::optional(ResourcePlace{0, size_}) : std::nullopt;
    }
    // Read when the file was opened: finding out that it is an icon file takes its directory.
    std::optional<std::vector<ImageStatement>> readDirectory(
        GroupKind /*kind*/, const ResourcePlace& /*directory*/) const override {
        return directory_.statements;
    }
    IconImageRules rules() const override { return kIconFileRules; }

private:
    GroupKind kindOfFile() const {
        return directory_.type == kCursorFileType ? GroupKind::Cursor : GroupKind::Icon;
    }

    std::uint64_t size_;
    IconDirectoryStatements directory_;
};
}  // namespace

std::optional<IconDirectoryStatements> readIconDirectoryAt(const ByteSource& source,
                                                           const ResourcePlace& file,
                                                           IconFileHeaderCheck check) {
    const auto headerBytes =
        file.size >= kIconFileHeaderSize ? source.read(file.offset, kIconFileHeaderSize) : std::nullopt;
    const auto header = headerBytes ? readIconFileHeader(*headerBytes) : std::nullopt;
    // A count of 0 means the file is not recognised at all, rather than opened as an empty group.
    if (!header || !passes(*header, check) || header->count == 0) {
        return std::nullopt;
    }
    // Entries past the first kMostIconEntries are passed over, and not read.
    IconFileHeader counted = *header;
    // The limit comes before the size check, so a file that states 300 entries needs room for just
    // 256 of them: 6 + 256 * 16 = 4102 bytes.
    counted.count = static_cast<std::uint16_t>(std::min<std::size_t>(header->count, kMostIconEntries));
    const std::uint64_t directorySize =
        kIconFileHeaderSize + std::uint64_t{counted.count} * kIconDirectoryEntrySize;
    // Checked against the file's own size, as the source may run on past its end. The header is
    // read again with the entries because readIconDirectory() skips over it.
    const auto directoryBytes = directorySize <= file.size
                                    ? source.read(file.offset, static_cast<std::size_t>(directorySize))
                                    : std::nullopt;
    const auto entries = directoryBytes ? readIconDirectory(*directoryBytes, counted) : std::nullopt;
    if (!entries) {
        return std::nullopt;
    }
    IconDirectoryStatements directory{header->type, {}};
    for (const IconDirectoryEntry& stated : *entries) {
        directory.statements.push_back(statementOf(stated, header->type, file));
    }
    return directory;
}

namespace {
OpenedContainer openIconDirectoryFileWith(const ByteSource& source, IconFileHeaderCheck check) {
    auto directory = readIconDirectoryAt(source, ResourcePlace{0, source.size()}, check);
    if (!directory) {
        // Without a type, IconContainer::open() goes on to its next opener.
        return {};
    }
    // Taken before the directory is moved into the reader below.
    const ContainerType type =
        directory->type == kCursorFileType ? ContainerType::CursorFile : ContainerType::IconFile;
    return {type, std::make_unique<IconDirectoryFile>(source.size(), std::move(*directory))};
}
}  // namespace

OpenedContainer openIconDirectoryFile(const ByteSource& source) {
    return openIconDirectoryFileWith(source, IconFileHeaderCheck::ByContent);
}

OpenedContainer openNamedIconFile(const ByteSource& source) {
    return openIconDirectoryFileWith(source, IconFileHeaderCheck::ByName);
}

}  // namespace quillbeck
