#include "thumbnailer/ThumbnailerArguments.h"

#include "icons/ProgramThumbnail.h"
#include "thumbnailer/FileUri.h"

#include <charconv>
#include <optional>
#include <vector>

namespace quillbeck {

namespace {
constexpr std::string_view kSizeOption = "-s";

std::optional<int> sizeOf(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        value < kSmallestThumbnailSize || value > kLargestThumbnailSize) {
        return std::nullopt;
    }
    return value;
}

std::string badSize(std::string_view text) {
    return "bad size '" + std::string(text) + "': give a whole number of pixels from " +
           std::to_string(kSmallestThumbnailSize) + " to " + std::to_string(kLargestThumbnailSize);
}
}  // namespace

ParsedArguments parseThumbnailerArguments(std::span<const std::string> arguments) {
    std::optional<std::string> sizeText;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            return HelpRequest{std::string(kThumbnailerUsage)};
        } else if (argument == "--version") {
            return HelpRequest{"quillbeck-thumbnailer " QB_VERSION};
        } else if (argument == kSizeOption && i + 1 < arguments.size()) {
            sizeText = arguments[++i];
        } else if (argument.starts_with(kSizeOption) && argument.size() > kSizeOption.size()) {
            sizeText = argument.substr(kSizeOption.size());
        } else {
            return ArgumentError{"bad option '" + argument + "'; " + std::string(kThumbnailerUsage)};
        }
    }
    if (operands.size() != 2 || !sizeText) {
        return ArgumentError{std::string(kThumbnailerUsage)};
    }
    const std::string& output = operands[1];
    const auto size = sizeOf(*sizeText);
    if (!size) {
        return ArgumentError{badSize(*sizeText)};
    }
    std::string input = operands[0];
    if (isFileUri(input)) {
        const auto path = pathOfFileUri(input);
        if (!path) {
            return ArgumentError{"bad input URI '" + input + "': only local file: URIs are read"};
        }
        input = *path;
    }
    return ThumbnailRequest{*size, std::move(input), output};
}

}  // namespace quillbeck
