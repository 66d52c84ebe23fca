#pragma once

#include "command_line/ParsedArguments.h"

#include <span>
#include <string>
#include <string_view>

namespace quillbeck {

// quillbeck-thumbnailer -s SIZE INPUT OUTPUT, or --help, or --version
struct ThumbnailRequest {
    int size = 0;
    std::string inputPath;   // a "file:" URI already made into its path
    std::string outputPath;  // the same
};
// The arguments after the program's name.
ParsedArguments<ThumbnailRequest> parseThumbnailerArguments(std::span<const std::string> arguments);

inline constexpr std::string_view kThumbnailerUsage = "usage: quillbeck-thumbnailer -s SIZE INPUT OUTPUT";

}  // namespace quillbeck
