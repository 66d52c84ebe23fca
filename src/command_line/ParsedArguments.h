#pragma once

#include <string>
#include <variant>

namespace quillbeck {

// --help or --version: the text for standard output.
struct HelpRequest {
    std::string text;
};

// Arguments that make no run: why, for the run's line.
struct ArgumentError {
    std::string message;
};

// A command-line program's arguments after its name, read: the run they ask for, or its help,
// or why they make none.
template <typename Request>
using ParsedArguments = std::variant<Request, HelpRequest, ArgumentError>;

}  // namespace quillbeck
