#include "icons/ByteSource.h"

#include "platform/files/ByteReader.h"

#include <algorithm>
#include <cerrno>

namespace quillbeck {

std::optional<FileByteSource> FileByteSource::open(const std::string& path, int* error) {
    platform::OpenedFile opened = platform::openForReading(path);
    auto source = opened.ok() ? fromHandle(std::move(opened.handle)) : std::nullopt;
    if (!source && error != nullptr) {
        *error = opened.errorNumber != 0 ? opened.errorNumber : EIO;
    }
    return source;
}

std::optional<FileByteSource> FileByteSource::fromHandle(platform::FileHandle file) {
    const auto size = platform::fileSize(file);
    if (!size) {
        return std::nullopt;
    }
    return FileByteSource(std::move(file), *size);
}

bool FileByteSource::inBlock(std::uint64_t offset, std::size_t count) const {
    return offset >= blockOffset_ && offset - blockOffset_ <= block_.size() &&
           count <= block_.size() - (offset - blockOffset_);
}

std::optional<std::vector<std::byte>> FileByteSource::read(std::uint64_t offset, std::size_t count) const {
    if (!holds(offset, count)) {
        return std::nullopt;
    }
    if (count >= kBlockBytes) {
        return platform::readAtWithin(file_, offset, count, size_);
    }
    if (!inBlock(offset, count)) {
        const auto blockBytes =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, size_ - offset));
        auto block = platform::readAtWithin(file_, offset, blockBytes, size_);
        if (!block) {
            // The block may reach past where the file now ends; the range itself may not.
            return platform::readAtWithin(file_, offset, count, size_);
        }
        block_ = std::move(*block);
        blockOffset_ = offset;
    }
    const auto from = block_.begin() + static_cast<std::ptrdiff_t>(offset - blockOffset_);
    return std::vector<std::byte>(from, from + static_cast<std::ptrdiff_t>(count));
}

std::optional<std::vector<std::byte>> MemoryByteSource::read(std::uint64_t offset, std::size_t count) const {
    const auto range = platform::ByteReader::slice(bytes_, offset, count);
    if (!range) {
        return std::nullopt;
    }
    return std::vector<std::byte>(range->begin(), range->end());
}

}  // namespace quillbeck
