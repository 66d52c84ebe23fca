#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbeck {

// The SIZE given to -s: a whole number of pixels from kSmallestThumbnailSize to
// kLargestThumbnailSize, written in decimal and nothing else. Nothing for any other text.
std::optional<int> sizeArgumentOf(std::string_view text);

// Why `text` is no SIZE, for the run's line.
std::string badSizeArgument(std::string_view text);

}  // namespace quillbeck
