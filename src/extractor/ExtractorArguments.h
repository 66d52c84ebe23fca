#pragma once

#include "command_line/ParsedArguments.h"
#include "icons/IconResources.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillbeck {

// IconFile: the group as the file of its kind, an icon file or a cursor file.
enum class ExtractFormat { IconFile, Png, List, JsonList };

// quillbeck-extract [-n NUM | -i ID | --cursor NUM | --cursor-id ID] [--png] [-s SIZE] INPUT OUTPUT,
// or --list [--json] INPUT.
struct ExtractRequest {
    ExtractFormat format = ExtractFormat::IconFile;
    std::string inputPath;
    std::string outputPath;  // "-" for standard output; empty for a list
    // The kind of group the index or id counts among. Nothing: icon groups, except in a cursor file
    // or an animated cursor, which hold only cursor groups.
    std::optional<GroupKind> kind;
    std::optional<std::size_t> index;
    std::optional<std::string> id;
    int size = 0;  // 0: the largest image

    bool toStandardOutput() const {
        return format == ExtractFormat::List || format == ExtractFormat::JsonList || outputPath == "-";
    }
};
// The arguments after the program's name.
ParsedArguments<ExtractRequest> parseExtractorArguments(std::span<const std::string> arguments);

inline constexpr std::string_view kExtractorUsage =
    "usage: quillbeck-extract [-n NUM | -i ID | --cursor NUM | --cursor-id ID] [--png] [-s SIZE] INPUT "
    "OUTPUT, "
    "or quillbeck-extract --list [--json] INPUT";

}  // namespace quillbeck
