/*
 * Checks how a kernel release string becomes a major and minor number, and how the version call
 * reports them. Parsing is tested directly on strings; the call is tested with a release set for
 * the length of the test, so the machine's own kernel does not matter.
 */
#include "platform/system/KernelVersion.h"

#include <gtest/gtest.h>

namespace quillbeck::platform {
namespace {

TEST(KernelVersionTest, TakesTheFirstTwoNumbersOfTheRelease) {
    struct Case {
        const char* release;
        KernelVersion expected;
    };
    // A number that is absent or does not fit becomes 0 without spoiling the other: "6-rc1" keeps
    // its 6, and the oversized major still leaves minor 2.
    const Case cases[] = {
        {"6.1.0-18-amd64", {6, 1}},
        {"6.18.44-fc-v2633", {6, 18}},
        {"10.0", {10, 0}},
        {"5.1", {5, 1}},
        {"6", {6, 0}},
        {"6-rc1", {6, 0}},
        {"", {0, 0}},
        {"x.y", {0, 0}},
        {"-6.1", {0, 0}},
        {"99999999999.2", {0, 2}},  // too large for the record's field
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseKernelRelease(c.release), c.expected) << c.release;
    }
}

TEST(KernelVersionTest, FillsTheRecordOnlyWhenItsSizeIsOneTheSystemKnows) {
    ScopedKernelRelease release("5.1.2");
    for (std::uint32_t size : {kVersionInfoSize, kVersionInfoExSize}) {
        OSVERSIONINFOA info;
        info.dwOSVersionInfoSize = size;
        EXPECT_TRUE(GetVersionExA(info)) << size;
        EXPECT_EQ(info.dwMajorVersion, 5u);
        EXPECT_EQ(info.dwMinorVersion, 1u);
    }
    OSVERSIONINFOA unknown;
    unknown.dwOSVersionInfoSize = 0;
    // 77 is a marker: finding it afterwards shows that a refused call left the field alone.
    unknown.dwMajorVersion = 77;
    EXPECT_FALSE(GetVersionExA(unknown));
    EXPECT_EQ(unknown.dwMajorVersion, 77u);
}

}  // namespace
}  // namespace quillbeck::platform
