/*
 * Runs a table of products and quotients through MulDiv to fix its rounding, its signs and its
 * failure result.
 */
#include "platform/text/MulDiv.h"

#include <climits>
#include <gtest/gtest.h>

namespace quillbeck::platform {
namespace {

TEST(MulDivTest, RoundsToTheNearestAndFailsAsTheSystemCallDoes) {
    struct Case {
        const char* name;
        int number, numerator, denominator;
        int expected;
    };
    // Halves move away from zero: 3 * 1 / 2 = 1.5 gives 2 and -1.5 gives -2. The product may pass
    // 32 bits, as 100000 * 100000 does, provided the quotient fits an int. Failure gives -1, which
    // is also an ordinary quotient, so the result alone cannot tell a caller which it was.
    const Case cases[] = {
        {"exact", 30, 16, 15, 32},
        {"rounds down below a half", 352, 13, 15, 305},    // 305.07
        {"rounds up above a half", 329, 13, 15, 285},      // 285.13
        {"rounds up above a half again", 56, 13, 15, 49},  // 48.53
        {"half rounds away from zero", 3, 1, 2, 2},
        {"negative half rounds away from zero", -3, 1, 2, -2},
        {"negative number", -23, 72, 120, -14},  // -13.8
        {"negative denominator", 23, 72, -120, -14},
        {"both negative", -23, 72, -120, 14},
        {"product beyond 32 bits", 100000, 100000, 1000, 10000000},
        {"zero denominator", 5, 2, 0, -1},
        {"result too large", INT_MAX, 2, 1, -1},
        {"result too small", INT_MIN, 2, 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quillbeck::platform
