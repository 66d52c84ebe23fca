#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quillbeck {

enum class ExtractFormat { IconFile, Png, List, JsonList };

// quillbeck-extract [-n NUM | -i ID] [--png] [-s SIZE] INPUT OUTPUT, or --list [--json] INPUT.
struct ExtractRequest {
    ExtractFormat format = ExtractFormat::IconFile;
    std::string inputPath;
    std::string outputPath;  // "-" for standard output; empty for a list
    std::optional<std::size_t> index;
    std::optional<std::string> id;
    int size = 0;  // 0: the largest image

    bool toStandardOutput() const {
        return format == ExtractFormat::List || format == ExtractFormat::JsonList || outputPath == "-";
    }
};
// --help or --version: the text for standard output.
struct ExtractHelp {
    std::string text;
};
struct ExtractUsageError {
    std::string message;
};

using ExtractArguments = std::variant<ExtractRequest, ExtractHelp, ExtractUsageError>;

// The arguments after the program's name.
ExtractArguments parseExtractorArguments(std::span<const std::string> arguments);

inline constexpr std::string_view kExtractorUsage =
    "usage: quillbeck-extract [-n NUM | -i ID] [--png] [-s SIZE] INPUT OUTPUT, or quillbeck-extract --list "
    "[--json] INPUT";

}  // namespace quillbeck
