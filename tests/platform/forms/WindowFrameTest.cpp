#include "platform/forms/WindowFrame.h"

#include <gtest/gtest.h>

namespace quillbeck::platform {
namespace {

// openbox tells its frame in device pixels: 1, 1, 20, 5 (left, right, top, bottom) at 96 pixels
// per inch; with Xft.dpi 144 or 192 its title grows with its font, its borders do not.
TEST(WindowFrameTest, TheClientAreaIsWhatTheFrameLeavesInLogicalPixels) {
    struct Case {
        const char* name;
        QMargins deviceFrame;  // left, top, right, bottom
        qreal ratio;
        QSize client;
    };
    const QSize outer(574, 475);
    const Case cases[] = {
        {"at 1x", QMargins(1, 20, 1, 5), 1.0, QSize(572, 450)},
        {"at 2x, an even frame", QMargins(2, 40, 2, 10), 2.0, QSize(572, 450)},
        {"at 2x, 37 device pixels high: 18.5, a tie kept inside", QMargins(1, 32, 1, 5), 2.0,
         QSize(573, 456)},
        {"at 1.5x: 2 and 31 device pixels are 1.33 and 20.67", QMargins(1, 26, 1, 5), 1.5, QSize(573, 454)},
        {"no frame", QMargins(), 2.0, outer},
        {"a frame larger than the window", QMargins(0, 1000, 0, 0), 1.0, QSize(574, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clientSizeWithin(outer, logicalFrame(c.deviceFrame, c.ratio)), c.client) << c.name;
    }
}

}  // namespace
}  // namespace quillbeck::platform
