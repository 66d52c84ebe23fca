#pragma once

#include <cstddef>
#include <span>

// The chunks of a PNG picture, looked at before libpng reads them: the work of reading them is
// bounded by what rows of the size its header states can need.
namespace quillbeck::platform {

// Whether `png` stays within what its rows can need: no more chunks before its pixel data than a
// picture carries, and in its pixel data (its run of IDAT chunks) no more chunks, compressed
// bytes or deflate blocks before the rows are whole than an encoder makes for them. A block
// costs an inflater a step, and a block of its own codes a table to build, whatever it gives:
// blocks that give nothing can make a few pixels cost seconds. What does not read as a picture
// is left to the decoder to refuse.
bool pixelDataFits(std::span<const std::byte> png);

}  // namespace quillbeck::platform
