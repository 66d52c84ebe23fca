/*
 * Reads the header of an icon file, checks that its directory fits and cuts out an entry's image,
 * all on bytes already in memory.
 */
#include "icons/IconFileReader.h"

namespace quillbeck {

std::optional<IconFileHeader> readIconFileHeader(std::span<const std::byte> file) {
    return platform::ByteReader(file).read<IconFileHeader>();
}

bool directoryInside(const IconFileHeader& header, std::uint64_t size) {
    // Widened to 64 bits before multiplying; the largest count, 65,535, needs 1,048,566 bytes.
    return kIconFileHeaderSize + std::uint64_t{header.count} * kIconDirectoryEntrySize <= size;
}

std::optional<std::span<const std::byte>> entryImageData(std::span<const std::byte> file,
                                                         const IconDirectoryEntry& entry) {
    return platform::ByteReader::slice(file, entry.imageOffset, entry.bytesInResource);
}

}  // namespace quillbeck
