#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillbeck::platform {

// One pixel in the screen's format: 32 bits, blue, green, red, then alpha (or unused).
struct Bgra {
    std::uint8_t b = 0;
    std::uint8_t g = 0;
    std::uint8_t r = 0;
    std::uint8_t a = 0;
    friend bool operator==(const Bgra&, const Bgra&) = default;
};

// The alpha of a pixel that covers what lies beneath it wholly.
inline constexpr std::uint8_t kOpaque = 255;

// The largest image that is decoded from a file. Windows makes icon images of up to 256 x 256;
// icon files hold PNG images of 512 and 1024 pixels for large screens, and no real icon is larger
// or longer than it is wide by more. Bounding both sides bounds every buffer a decoder sizes by
// a row (16-bit samples included) as well as the picture.
inline constexpr int kMaxDecodedSide = 1024;
inline constexpr std::int64_t kMaxDecodedPixels = std::int64_t{kMaxDecodedSide} * kMaxDecodedSide;

inline constexpr bool fitsDecodedImage(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxDecodedSide && height <= kMaxDecodedSide &&
           width * height <= kMaxDecodedPixels;
}

inline constexpr Bgra kBlack{0, 0, 0, 0};
inline constexpr Bgra kWhite{255, 255, 255, 0};

// A bitmap in the screen's format, rows top first. Made only through create(), which refuses
// sizes that are negative or too large to be a picture this program could show, and gives
// nothing when the memory for it cannot be had.
class Bitmap {
public:
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 24;

    Bitmap() = default;
    static std::optional<Bitmap> create(int width, int height, Bgra fill = kBlack);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    Bgra pixel(int x, int y) const { return pixels_[index(x, y)]; }
    void setPixel(int x, int y, Bgra value) { pixels_[index(x, y)] = value; }
    std::span<Bgra> row(int y) {
        return std::span(pixels_).subspan(index(0, y), static_cast<std::size_t>(width_));
    }
    std::span<const Bgra> row(int y) const {
        return std::span(pixels_).subspan(index(0, y), static_cast<std::size_t>(width_));
    }
    void fill(Bgra value);
    // True when any pixel has a non-zero alpha byte: such an image is drawn by blending.
    bool hasAlpha() const;

    friend bool operator==(const Bitmap&, const Bitmap&) = default;

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<Bgra> pixels_;
};

// A 1-bit mask: a set bit marks a transparent pixel. Rows top first.
class Mask {
public:
    Mask() = default;
    static std::optional<Mask> create(int width, int height, bool transparent = false);

    int width() const { return width_; }
    int height() const { return height_; }
    bool transparent(int x, int y) const { return bits_[index(x, y)] != 0; }
    void setTransparent(int x, int y, bool value) { bits_[index(x, y)] = value ? 1 : 0; }

    friend bool operator==(const Mask&, const Mask&) = default;

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> bits_;
};

// Makes the next `count` calls of Bitmap::create and Mask::create fail while it lives, as if
// the system had no resources left; for tests.
class ScopedBitmapFailure {
public:
    explicit ScopedBitmapFailure(int count = 1);
    ~ScopedBitmapFailure();
    ScopedBitmapFailure(const ScopedBitmapFailure&) = delete;
    ScopedBitmapFailure& operator=(const ScopedBitmapFailure&) = delete;
};

}  // namespace quillbeck::platform
