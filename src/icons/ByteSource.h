#pragma once

#include "platform/files/ByteReader.h"
#include "platform/files/FileAccess.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillbeck {

// Random access to untrusted bytes: readers ask for the ranges they need and no more, so that a
// large file costs no more than the parts of it that are read.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Exactly `count` bytes at `offset`, or nothing when they do not all lie inside the source or
    // cannot be read.
    virtual std::optional<std::vector<std::byte>> read(std::uint64_t offset, std::size_t count) const = 0;

    // Whether the range lies inside the source: a range that does not is left out by the reader
    // that asks, while one that does and still cannot be read is a failure to read.
    bool holds(std::uint64_t offset, std::uint64_t count) const {
        return platform::rangeInside(offset, count, size());
    }
};

// An open file, read with positioned reads. Readers ask for many small ranges that lie close
// together (headers, then directory after directory, a program's resource tree going back and
// forth between its names and its data entries), so a small read takes the aligned block of the
// file around it, and the few blocks read last are kept: the next ranges inside them cost no
// further read.
class FileByteSource final : public ByteSource {
public:
    static constexpr std::size_t kBlockBytes = 4096;
    static constexpr std::size_t kBlocksKept = 8;

    // Nothing when the file cannot be opened for reading; `error`, where given, then takes the
    // errno value that says why.
    static std::optional<FileByteSource> open(const std::string& path, int* error = nullptr);
    // A file opened already; nothing when its size cannot be found.
    static std::optional<FileByteSource> fromHandle(platform::FileHandle file);

    std::uint64_t size() const override { return size_; }
    std::optional<std::vector<std::byte>> read(std::uint64_t offset, std::size_t count) const override;
    // The open file read from, for a caller that confines what this process may do with others.
    int descriptor() const { return file_.descriptor(); }

private:
    struct Block {
        std::uint64_t offset = 0;
        std::vector<std::byte> bytes;  // the file's bytes from offset on; none until it is read
    };

    FileByteSource(platform::FileHandle file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
    // The kept block that begins at `offset`, read now where it is not kept; nothing when it cannot
    // be read.
    const Block* blockAt(std::uint64_t offset) const;

    platform::FileHandle file_;
    std::uint64_t size_;
    mutable std::array<Block, kBlocksKept> blocks_;
    mutable std::size_t nextBlock_ = 0;  // the one to read into next, the oldest
};

// Bytes already in memory; they must outlive the source.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::byte> bytes) : bytes_(bytes) {}

    std::uint64_t size() const override { return bytes_.size(); }
    std::optional<std::vector<std::byte>> read(std::uint64_t offset, std::size_t count) const override;

private:
    std::span<const std::byte> bytes_;
};

}  // namespace quillbeck
