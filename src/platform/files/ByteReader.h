#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace quillbeck::platform {

// An on-disk structure is a plain struct with a `fields` function beside it (found by
// argument-dependent lookup) that hands each field, in file order, to a visitor:
//
//   template <typename Visit> constexpr void fields(Header& h, Visit&& visit) {
//       visit(h.reserved); visit(h.type); visit(h.count);
//   }
//
// Fields are unsigned or signed integers, or arrays of them, stored little-endian. The reader and
// the writer go through the same list, so a structure is read and written the same way.
template <typename T>
constexpr std::size_t diskSizeOf() {
    T value{};
    std::size_t size = 0;
    fields(value, [&size](const auto& field) { size += sizeof(field); });
    return size;
}

// Whether the `count` bytes at `offset` lie inside `size` bytes. The count is compared with what
// lies past the offset rather than added to it, so that no offset or count can wrap.
constexpr bool rangeInside(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
    return offset <= size && count <= size - offset;
}

// Reads little-endian numbers, whole structures and byte ranges out of untrusted bytes. Every
// read checks what remains first (in 64-bit arithmetic, so no offset or size can wrap) and gives
// nothing rather than read past the end; a failed read leaves the position where it was.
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
    // Compared with what remains rather than added to the position, so that no count can wrap
    // around to a place before the start.
    bool skip(std::uint64_t count) {
        if (count > remaining()) {
            return false;
        }
        position_ += static_cast<std::size_t>(count);
        return true;
    }

    std::optional<std::uint8_t> u8() { return read<std::uint8_t>(); }
    std::optional<std::uint16_t> u16() { return read<std::uint16_t>(); }
    std::optional<std::uint32_t> u32() { return read<std::uint32_t>(); }
    std::optional<std::int32_t> i32() { return read<std::int32_t>(); }

    // A number, or a whole structure (every field, or nothing at all).
    template <typename T>
    std::optional<T> read() {
        if (remaining() < sizeRead<T>()) {
            return std::nullopt;
        }
        T value{};
        take(value);
        return value;
    }

    // `count` numbers or structures one after another: all of them, or nothing at all. Nothing is
    // allocated for more than the remaining bytes can hold.
    template <typename T>
    std::optional<std::vector<T>> readArray(std::uint64_t count) {
        if (count > remaining() / sizeRead<T>()) {
            return std::nullopt;
        }
        std::vector<T> values(static_cast<std::size_t>(count));
        for (T& value : values) {
            take(value);
        }
        return values;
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
        if (!rangeInside(offset, size, whole.size())) {
            return std::nullopt;
        }
        return whole.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    }

private:
    template <typename T>
    static constexpr std::size_t sizeRead() {
        if constexpr (std::is_integral_v<T>) {
            return sizeof(T);
        } else {
            return diskSizeOf<T>();
        }
    }

    // Fills `value` from the bytes at the position; the caller has checked that they are there.
    template <typename T>
    void take(T& value) {
        if constexpr (std::is_array_v<T>) {
            for (auto& element : value) {
                take(element);
            }
        } else if constexpr (std::is_integral_v<T>) {
            using Unsigned = std::make_unsigned_t<T>;
            Unsigned bits = 0;
            for (std::size_t i = 0; i < sizeof(T); ++i) {
                bits = static_cast<Unsigned>(
                    bits |
                    (static_cast<Unsigned>(std::to_integer<std::uint8_t>(bytes_[position_ + i])) << (8 * i)));
            }
            position_ += sizeof(T);
            value = static_cast<T>(bits);
        } else {
            fields(value, [this](auto& field) { this->take(field); });
        }
    }

    std::span<const std::byte> bytes_;
    std::size_t position_ = 0;
};

}  // namespace quillbeck::platform
