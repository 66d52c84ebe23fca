#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillbeck::platform {

// Reads little-endian numbers and byte ranges out of untrusted bytes. Every read checks what
// remains first (in 64-bit arithmetic, so no offset or size can wrap) and gives nothing rather
// than read past the end.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return bytes_.size() - position_; }
    std::span<const std::byte> all() const { return bytes_; }

    bool seek(std::uint64_t offset) {
        if (offset > bytes_.size()) {
            return false;
        }
        position_ = static_cast<std::size_t>(offset);
        return true;
    }
    bool skip(std::uint64_t count) { return seek(std::uint64_t{position_} + count); }

    std::optional<std::uint8_t> u8() { return read<std::uint8_t>(); }
    std::optional<std::uint16_t> u16() { return read<std::uint16_t>(); }
    std::optional<std::uint32_t> u32() { return read<std::uint32_t>(); }
    std::optional<std::int32_t> i32() {
        auto value = u32();
        return value ? std::optional<std::int32_t>(static_cast<std::int32_t>(*value)) : std::nullopt;
    }

    std::optional<std::span<const std::byte>> bytes(std::uint64_t count) {
        auto range = slice(bytes_, position_, count);
        if (range) {
            position_ += static_cast<std::size_t>(count);
        }
        return range;
    }

    // The bytes [offset, offset + size) of `whole`, if they all lie inside it.
    static std::optional<std::span<const std::byte>> slice(std::span<const std::byte> whole,
                                                           std::uint64_t offset, std::uint64_t size) {
        if (offset > whole.size() || size > whole.size() - offset) {
            return std::nullopt;
        }
        return whole.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    }

private:
    template <typename T>
    std::optional<T> read() {
        if (remaining() < sizeof(T)) {
            return std::nullopt;
        }
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            value = static_cast<T>(
                value | (static_cast<T>(std::to_integer<std::uint8_t>(bytes_[position_ + i])) << (8 * i)));
        }
        position_ += sizeof(T);
        return value;
    }

    std::span<const std::byte> bytes_;
    std::size_t position_ = 0;
};

}  // namespace quillbeck::platform
