#pragma once

// Byte sources that watch or spoil what a reader asks of a file, for tests of how much reading
// costs and of what running out of memory does.

#include "icons/ByteSource.h"
#include "support/IconFileBuilder.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

namespace quillbeck::testing {

// Counts what a reader asks of the file: work that grows with anything but the file's size shows
// here as bytes read far beyond it.
class CountingSource final : public ByteSource {
public:
    explicit CountingSource(const ByteSource& inner) : inner_(inner) {}
    std::uint64_t size() const override { return inner_.size(); }
    std::optional<std::vector<std::byte>> read(std::uint64_t offset, std::size_t count) const override {
        bytesRead += count;
        return inner_.read(offset, count);
    }
    mutable std::uint64_t bytesRead = 0;

private:
    const ByteSource& inner_;
};

// A file whose reading runs out of memory partway: the read after the first `readsBefore` throws.
class ExhaustedSource final : public ByteSource {
public:
    ExhaustedSource(const Bytes& bytes, int readsBefore) : inner_(bytes), readsLeft_(readsBefore) {}
    std::uint64_t size() const override { return inner_.size(); }
    std::optional<std::vector<std::byte>> read(std::uint64_t offset, std::size_t count) const override {
        if (readsLeft_-- == 0) {
            throw std::bad_alloc();
        }
        return inner_.read(offset, count);
    }

private:
    MemoryByteSource inner_;
    mutable int readsLeft_;
};

}  // namespace quillbeck::testing
