/*
 * Reads the arguments once from left to right and answers with a single request: start the window,
 * show the help, show the version or report a usage error. The first help, version or unknown
 * option ends the reading, so what follows it is not looked at. Operands are sorted out only after
 * the last argument: the first becomes the path, the others are kept to be named in a message.
 */
#include "app/CommandLine.h"

#include "platform/system/Diagnostics.h"

namespace quillbeck {

namespace {

constexpr std::string_view kEndOfOptions = "--";

// An empty argument and "-" alone are too short to be options; "--" does count as one, so the
// parser must test for it before it reports an unknown option.
bool isOption(std::string_view argument) {
    return argument.size() > 1 && argument.front() == '-';
}

// A name may hold any byte but "/" and NUL: a line break in it must not break the line.
std::string quotedOnOneLine(std::string_view text) {
    return "'" + platform::oneLine(text) + "'";
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string> arguments) {
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        // After "--" this test catches everything, a second "--" included: "-- -h --" gives the
        // operands "-h" and "--".
        if (optionsEnded || !isOption(argument)) {
            operands.push_back(argument);
        } else if (argument == kEndOfOptions) {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            return ShowHelp{};
        } else if (argument == "--version") {
            return ShowVersion{};
        } else {
            return UsageError{"unknown option " + quotedOnOneLine(argument)};
        }
    }
    StartWindow request;
    if (!operands.empty()) {
        // With no operands the path stays unset, which differs from an empty path given as "".
        request.path = std::move(operands.front());
        request.ignoredOperands.assign(std::make_move_iterator(operands.begin() + 1),
                                       std::make_move_iterator(operands.end()));
    }
    return request;
}

std::string helpText() {
    return std::string(kUsage) +
           "\n"
           "Shows the icon held in an icon, program or library file (.ico, .exe, .dll).\n"
           "\n"
           "  PATH           a file: the window starts in its folder with the file selected;\n"
           "                 a folder: the window starts there;\n"
           "                 none: the window starts in the current directory\n"
           "  -h, --help     print this help and exit\n"
           "      --version  print the version and exit\n"
           "  --             what follows is PATH, even when it begins with '-'\n"
           "\n"
           "The window needs a display: X11 (DISPLAY) or Wayland (WAYLAND_DISPLAY).\n";
}

std::string versionText() {
    return "quillbeck " QB_VERSION "\n";
}

std::string ignoredOperandsLine(const std::vector<std::string>& operands) {
    std::string line = "only the first file is opened; not opened:";
    for (const std::string& operand : operands) {
        line += " " + quotedOnOneLine(operand);
    }
    return line;
}

}  // namespace quillbeck
