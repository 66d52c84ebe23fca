/*
 * Sorts the thumbnailer's arguments into options and operands in one loop, then checks what was
 * gathered. The result is a request, a text to print for help or version, or an error text. Help,
 * version and an unknown option return from inside the loop, so the first of them decides. The
 * later checks go in order: two operands and a size, then the size's value, the input and the
 * output; the first that fails gives the message.
 */
#include "thumbnailer/ThumbnailerArguments.h"

#include "command_line/SizeArgument.h"
#include "thumbnailer/FileUri.h"

#include <optional>
#include <vector>

namespace quillbeck {

namespace {
constexpr std::string_view kSizeOption = "-s";

// A "file:" URI as the path it names; any other operand is a path already. Nothing for a URI
// that names no local file.
std::optional<std::string> pathOf(const std::string& operand) {
    return isFileUri(operand) ? pathOfFileUri(operand) : operand;
}
}  // namespace

ParsedArguments<ThumbnailRequest> parseThumbnailerArguments(std::span<const std::string> arguments) {
    std::optional<std::string> sizeText;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument and a lone "-" are operands, and so is all that follows the first
        // "--", a second "--" included.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            return HelpRequest{std::string(kThumbnailerUsage)};
        } else if (argument == "--version") {
            return HelpRequest{"quillbeck-thumbnailer " QB_VERSION};
        } else if (argument == kSizeOption && i + 1 < arguments.size()) {
            // Takes the next argument whatever it looks like: "-s -h" gives the size text "-h",
            // not help. A later -s replaces an earlier one.
            sizeText = arguments[++i];
        } else if (argument.starts_with(kSizeOption) && argument.size() > kSizeOption.size()) {
            // The joined form: "-s128" gives "128". A bare "-s" at the very end fits neither
            // branch and ends as a bad option.
            sizeText = argument.substr(kSizeOption.size());
        } else {
            return ArgumentError{"bad option '" + argument + "'; " + std::string(kThumbnailerUsage)};
        }
    }
    if (operands.size() != 2 || !sizeText) {
        return ArgumentError{std::string(kThumbnailerUsage)};
    }
    const auto size = sizeArgumentOf(*sizeText);
    if (!size) {
        return ArgumentError{badSizeArgument(*sizeText)};
    }
    auto input = pathOf(operands[0]);
    if (!input) {
        return ArgumentError{"bad input URI '" + operands[0] + "': only local file: URIs are read"};
    }
    auto output = pathOf(operands[1]);
    if (!output) {
        return ArgumentError{"bad output URI '" + operands[1] + "': only local file: URIs are written"};
    }
    return ThumbnailRequest{*size, std::move(*input), std::move(*output)};
}

}  // namespace quillbeck
