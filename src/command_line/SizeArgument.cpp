/*
 * Reads a size from the command line and words its refusal, both from the same two bounds.
 */
#include "command_line/SizeArgument.h"

#include "icons/ProgramThumbnail.h"

#include <charconv>
#include <memory>

namespace quillbeck {

std::optional<int> sizeArgumentOf(std::string_view text) {
    int value = 0;
    const char* const last = std::to_address(text.end());
    const auto [end, error] = std::from_chars(text.data(), last, value);
    // from_chars stops at the first character it cannot use: "12px" gives 12 but leaves `end`
    // before `last`, and "+64" is an error.
    if (text.empty() || error != std::errc{} || end != last || value < kSmallestThumbnailSize ||
        value > kLargestThumbnailSize) {
        return std::nullopt;
    }
    return value;
}

std::string badSizeArgument(std::string_view text) {
    return "bad size '" + std::string(text) + "': give a whole number of pixels from " +
           std::to_string(kSmallestThumbnailSize) + " to " + std::to_string(kLargestThumbnailSize);
}

}  // namespace quillbeck
