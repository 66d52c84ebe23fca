#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// quillbeck [PATH]: the program's command line, read before Qt is, so that a terminal user's
// questions are answered without a display.
namespace quillbeck {

// Start the window: in PATH's folder with PATH selected, in the folder PATH, or (none) in the
// current directory. Operands after the first are only named on standard error.
struct StartWindow {
    std::optional<std::string> path;
    std::vector<std::string> ignoredOperands;
    bool operator==(const StartWindow&) const = default;
};
struct ShowHelp {
    bool operator==(const ShowHelp&) const = default;
};
struct ShowVersion {
    bool operator==(const ShowVersion&) const = default;
};
struct UsageError {
    std::string message;
    bool operator==(const UsageError&) const = default;
};

using CommandLine = std::variant<StartWindow, ShowHelp, ShowVersion, UsageError>;

// The arguments after the program's name. Options may stand anywhere before "--"; "-" alone is
// an operand, as is everything after "--".
CommandLine parseCommandLine(std::span<const std::string> arguments);

// The exit status of a command line that cannot be run, as other command-line tools give it.
inline constexpr int kUsageExitCode = 2;

inline constexpr std::string_view kUsage = "usage: quillbeck [--help] [--version] [--] [PATH]";

// What --help prints: the usage, then what the operand and the options do.
std::string helpText();
// What --version prints: the program's name and version.
std::string versionText();
// The line that names the operands after the first, which are not opened.
std::string ignoredOperandsLine(const std::vector<std::string>& operands);

}  // namespace quillbeck
