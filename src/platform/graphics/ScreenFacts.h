#pragma once

#include <optional>

namespace quillbeck::platform {

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

inline constexpr Size kStandardIconSize{32, 32};
// The facts where there is no screen to ask.
inline constexpr int kDepthWithoutScreen = 32;
inline constexpr int kPixelsPerInchWithoutScreen = 96;

// The size at which icons are made and drawn. Asked at every use, never stored: tests can
// change it between two calls.
Size systemIconSize();
// Bits per pixel of the screen (planes times bits); 32 without a screen.
int screenColorDepth();
// The screen's logical pixels per inch (vertical); 96 without a screen.
int screenPixelsPerInch();

// Where the two facts above come from when no test has fixed them. A program with a window
// installs the one that asks its display (platform/forms/ScreenReadings.h); a program without
// one, such as the thumbnailer, asks no display and keeps the values without a screen.
struct ScreenReadings {
    int (*colorDepth)() = nullptr;
    int (*pixelsPerInch)() = nullptr;
};
void readScreenFactsFrom(ScreenReadings readings);

// Overrides the facts above while it lives; for tests (an icon size of 48 x 48, a depth of 8).
class ScopedScreenFacts {
public:
    ScopedScreenFacts(std::optional<Size> iconSize, std::optional<int> colorDepth,
                      std::optional<int> pixelsPerInch = std::nullopt);
    ~ScopedScreenFacts();
    ScopedScreenFacts(const ScopedScreenFacts&) = delete;
    ScopedScreenFacts& operator=(const ScopedScreenFacts&) = delete;

private:
    std::optional<Size> previousIconSize_;
    std::optional<int> previousColorDepth_;
    std::optional<int> previousPixelsPerInch_;
};

}  // namespace quillbeck::platform
