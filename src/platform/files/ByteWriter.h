#pragma once

#include "platform/files/ByteReader.h"

#include <cstddef>
#include <type_traits>
#include <vector>

namespace quillbeck::platform {

// Appends little-endian numbers and whole structures (see ByteReader.h) to a byte buffer.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::byte>& out) : out_(out) {}

    template <typename T>
    void write(const T& value) {
        if constexpr (std::is_array_v<T>) {
            for (const auto& element : value) {
                write(element);
            }
        } else if constexpr (std::is_integral_v<T>) {
            const auto bits = static_cast<std::make_unsigned_t<T>>(value);
            for (std::size_t i = 0; i < sizeof(T); ++i) {
                out_.push_back(static_cast<std::byte>((bits >> (8 * i)) & 0xFFu));
            }
        } else {
            // The visitor takes its fields by reference; writing changes none of them.
            T copy = value;
            fields(copy, [this](const auto& field) { this->write(field); });
        }
    }

private:
    std::vector<std::byte>& out_;
};

}  // namespace quillbeck::platform
