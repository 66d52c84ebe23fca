#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quillbeck {

// quillbeck-thumbnailer -s SIZE INPUT OUTPUT, or --help, or --version
struct ThumbnailRequest {
    int size = 0;
    std::string inputPath;   // a "file:" URI already made into its path
    std::string outputPath;  // the same
};
// --help or --version: the text for standard output.
struct HelpRequest {
    std::string text;
};
struct ArgumentError {
    std::string message;
};

using ParsedArguments = std::variant<ThumbnailRequest, HelpRequest, ArgumentError>;

// The arguments after the program's name.
ParsedArguments parseThumbnailerArguments(std::span<const std::string> arguments);

inline constexpr std::string_view kThumbnailerUsage = "usage: quillbeck-thumbnailer -s SIZE INPUT OUTPUT";

}  // namespace quillbeck
