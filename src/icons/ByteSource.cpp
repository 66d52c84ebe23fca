/*
 * Serves exact byte ranges from an open file or from memory, and nothing for a range not wholly
 * inside. A file range that fits in one aligned block goes through blockAt, which keeps a small
 * ring of blocks; others go straight to the file. Reads are const yet change that ring, so a
 * pointer from blockAt holds only until its slot is refilled.
 */
#include "icons/ByteSource.h"

#include "platform/files/ByteReader.h"

#include <algorithm>
#include <cerrno>

namespace quillbeck {

std::optional<FileByteSource> FileByteSource::open(const std::string& path, int* error) {
    platform::OpenedFile opened = platform::openForReading(path);
    auto source = opened.ok() ? fromHandle(std::move(opened.handle)) : std::nullopt;
    // Where opening gave no errno value, as when only the size could not be found, EIO is
    // reported, so a failure never reads as 0.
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

const FileByteSource::Block* FileByteSource::blockAt(std::uint64_t offset) const {
    const auto kept = std::ranges::find_if(
        blocks_, [&](const Block& block) { return !block.bytes.empty() && block.offset == offset; });
    if (kept != blocks_.end()) {
        return &*kept;
    }
    // The last block is cut to the file: with size 5000, the one at 4096 has 904 bytes. `offset`
    // must not exceed size_, or the subtraction wraps.
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, size_ - offset));
    auto bytes = platform::readAtWithin(file_, offset, length, size_);
    if (!bytes) {
        return nullptr;
    }
    // Reached only after a successful read, so a failed one displaces no kept block.
    Block& block = blocks_.at(nextBlock_);
    nextBlock_ = (nextBlock_ + 1) % kBlocksKept;
    block = Block{offset, std::move(*bytes)};
    return &block;
}

std::optional<std::vector<std::byte>> FileByteSource::read(std::uint64_t offset, std::size_t count) const {
    if (!holds(offset, count)) {
        return std::nullopt;
    }
    // Offset 5000 gives block 4096 and inBlock 904, leaving 3192 bytes that this block can serve.
    const std::uint64_t blockOffset = offset - offset % kBlockBytes;
    const std::uint64_t inBlock = offset - blockOffset;
    if (count > kBlockBytes - inBlock) {
        // Longer than a block, or across the end of one: read as it is.
        return platform::readAtWithin(file_, offset, count, size_);
    }
    const Block* block = blockAt(blockOffset);
    if (block == nullptr || block->bytes.size() < inBlock + count) {
        // The block may reach past where the file now ends; the range itself may not.
        return platform::readAtWithin(file_, offset, count, size_);
    }
    const auto from = block->bytes.begin() + static_cast<std::ptrdiff_t>(inBlock);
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
