/*
 * Reads byte ranges from an open file or a block of memory into vectors the caller owns. The
 * file's size is taken once, at opening, and bounds each later read.
 */
#include "preview/ByteSource.h"

#include "platform/files/ByteReader.h"

namespace quillbeck {

std::optional<FileByteSource> FileByteSource::open(const std::string& path) {
    platform::OpenedFile opened = platform::openForReading(path);
    if (!opened.ok()) {
        return std::nullopt;
    }
    const auto size = platform::fileSize(opened.handle);
    if (!size) {
        return std::nullopt;
    }
    return FileByteSource(std::move(opened.handle), *size);
}

std::optional<std::vector<std::byte>> FileByteSource::read(std::uint64_t offset, std::size_t count) const {
    // The subtraction comes after the offset check so it cannot wrap, as offset + count could.
    // With 100 bytes, offset 90 and count 20, 20 > 10 refuses the read.
    if (offset > size_ || count > size_ - offset) {
        return std::nullopt;
    }
    return platform::readAt(file_, offset, count);
}

std::optional<std::vector<std::byte>> MemoryByteSource::read(std::uint64_t offset, std::size_t count) const {
    const auto range = platform::ByteReader::slice(bytes_, offset, count);
    if (!range) {
        return std::nullopt;
    }
    return std::vector<std::byte>(range->begin(), range->end());
}

}  // namespace quillbeck
