/*
 * Works on magnitudes and puts the sign back at the end, so that positive and negative results
 * round alike.
 */
#include "platform/text/MulDiv.h"

#include <cstdint>
#include <limits>

namespace quillbeck::platform {

namespace {
constexpr int kFailure = -1;
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) {
        return kFailure;
    }
    const std::int64_t product = std::int64_t{number} * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    // |product| fits in 63 bits (|int| * |int| < 2^62), so the magnitudes cannot overflow.
    const std::uint64_t magnitude = product < 0 ? std::uint64_t(-product) : std::uint64_t(product);
    const std::uint64_t divisor =
        denominator < 0 ? std::uint64_t(-std::int64_t{denominator}) : std::uint64_t(denominator);
    // Adding half the divisor makes the truncating division round: 7 * 1 / 2 gives (7 + 1) / 2 =
    // 4, and -7 * 1 / 2 gives -4.
    const std::uint64_t rounded = (magnitude + divisor / 2) / divisor;
    // The limit applies to the magnitude, so a result of -2147483648 is refused too.
    if (rounded > std::uint64_t(std::numeric_limits<int>::max())) {
        return kFailure;
    }
    return negative ? -static_cast<int>(rounded) : static_cast<int>(rounded);
}

}  // namespace quillbeck::platform
