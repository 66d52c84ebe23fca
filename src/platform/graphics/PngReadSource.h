#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quillbeck::platform {

// A PNG picture as libpng is given it: its chunks up to its pixel data as they are, then its
// pixel data inflated here, as libpng asks for it, and handed on in stored deflate blocks, which
// libpng copies without inflating them again; a picture whose header or pixel data cannot be
// found is handed on as it is, for libpng to refuse.
//
// Inflating here bounds the work by what rows of the size the header states can need: no more
// chunks before the pixel data than a picture carries, and in the pixel data no more chunks,
// compressed bytes or deflate blocks than an encoder writes for them. A block costs an inflater a
// step, and a block of its own codes a table to build, whatever it gives: blocks that give
// nothing, or next to nothing, could make a few pixels cost seconds.
//
// The pixel data handed on is one IDAT chunk with no checksum of its own and a zlib stream with
// the true check of the rows: the checksums of the picture's IDAT chunks are checked here as they
// are inflated, and libpng is to check no critical chunk's checksum once it has read the chunks
// before the pixel data, nor the zlib stream's check again.
class PngReadSource {
public:
    explicit PngReadSource(std::span<const std::byte> png);
    ~PngReadSource();
    PngReadSource(const PngReadSource&) = delete;
    PngReadSource& operator=(const PngReadSource&) = delete;

    // Whether the picture's chunks are within their bounds, as far as they show before any of the
    // pixel data is inflated.
    bool chunksFit() const { return chunksFit_; }
    // Whether the pixel data is inflated here: libpng is then to check no more than is said above.
    bool inflatesPixelData() const { return inflater_ != nullptr; }
    // The next `out.size()` bytes; false where there are not so many: the picture ends, or its
    // pixel data is damaged, does not give its rows, or takes more blocks than they can need.
    bool read(std::span<std::byte> out);

private:
    class Inflater;

    void findPixelData();
    bool handOnNext();

    std::span<const std::byte> png_;
    bool chunksFit_ = true;
    std::size_t pixelDataAt_ = 0;         // where the first IDAT chunk begins
    std::uint64_t rowBytes_ = 0;          // what the rows take, filter bytes and all passes counted
    std::unique_ptr<Inflater> inflater_;  // none where the picture is handed on as it is

    // How far the picture has been handed on, and the bytes handed on next.
    enum class Stage { Chunks, PixelDataStart, PixelData, End, Done };
    Stage stage_ = Stage::Chunks;
    std::span<const std::byte> ahead_;
    std::vector<std::byte> made_;  // the bytes made here that `ahead_` lies in
    std::uint64_t rowBytesGiven_ = 0;
};

// The 8 bytes that begin a chunk: the length of its data, then its type.
using PngChunkHeader = std::array<std::byte, 8>;

// How many of the first bytes of a PNG picture `size` bytes long its decoding reads: to the end of
// its pixel data, found by its chunks' headers alone, each asked of `chunkHeaderAt` at its offset
// (nothing where it cannot be read); all of them where the header chunk, in `head`, cannot be read
// or there is no pixel data. Nothing where the chunks are beyond their bounds by their headers
// alone, as PngReadSource finds them: a picture can be refused before most of it is read.
std::optional<std::uint64_t> pngBytesDecoded(
    std::span<const std::byte> head, std::uint64_t size,
    const std::function<std::optional<PngChunkHeader>(std::uint64_t)>& chunkHeaderAt);

}  // namespace quillbeck::platform
