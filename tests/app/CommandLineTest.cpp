/*
 * Checks the window program's command-line parser with a table of argument lists, each with the
 * whole result it must give, then the texts for ignored operands, help and version. Results are
 * compared as complete values, so a case fixes the kind of outcome as well as its contents.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace quillbeck {
namespace {

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    CommandLine expected;
};

TEST(CommandLineTest, OperandsOptionsAndTheirEnd) {
    // The first operand is the path to start on and the others are kept beside it: "a.ico b.exe c"
    // gives "a.ico" and {"b.exe", "c"}. Help, version and a bad option end the parse where they
    // stand, so "--help --bogus" is no error.
    const Case cases[] = {
        {"nothing", {}, StartWindow{}},
        {"a file", {"icons/app.ico"}, StartWindow{"icons/app.ico", {}}},
        {"more than one operand", {"a.ico", "b.exe", "c"}, StartWindow{"a.ico", {"b.exe", "c"}}},
        {"a lone dash is a name", {"-"}, StartWindow{"-", {}}},
        {"a name that begins with a dash, after --", {"--", "-x.ico"}, StartWindow{"-x.ico", {}}},
        {"-- ends options only once", {"--", "--", "--help"}, StartWindow{"--", {"--help"}}},
        {"an empty operand", {""}, StartWindow{"", {}}},
        {"--help", {"--help"}, ShowHelp{}},
        {"-h", {"-h"}, ShowHelp{}},
        {"--help after an operand", {"a.ico", "--help"}, ShowHelp{}},
        {"--version", {"--version"}, ShowVersion{}},
        {"the first option answers", {"--version", "--help"}, ShowVersion{}},
        {"an unknown option", {"--bogus", "a.ico"}, UsageError{"unknown option '--bogus'"}},
        {"a single-dash option", {"-x.ico"}, UsageError{"unknown option '-x.ico'"}},
        {"one of Qt's options is no option of the program",
         {"-platform", "offscreen"},
         UsageError{"unknown option '-platform'"}},
        {"an option stays on one line", {"--a\nb"}, UsageError{"unknown option '--a?b'"}},
        {"an unknown option after --help", {"--help", "--bogus"}, ShowHelp{}},
    };
    for (const Case& c : cases) {
        // A failed expectation does not end the loop, so the name has to tell which case it was.
        EXPECT_EQ(parseCommandLine(c.arguments), c.expected) << c.name;
    }
}

TEST(CommandLineTest, TheIgnoredOperandsAreNamedOnOneLine) {
    const std::string line = ignoredOperandsLine({"b.exe", "two\nlines.ico"});
    // The newline inside the second name becomes '?', so a file name cannot split the line. The
    // line carries no newline at its end either.
    EXPECT_NE(line.find("'b.exe' 'two?lines.ico'"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(CommandLineTest, HelpNamesEveryOptionAndTheDisplayVariables) {
    const std::string help = helpText();
    EXPECT_TRUE(help.starts_with(kUsage));
    for (const char* word : {"--help", "-h", "--version", "--", "PATH", "DISPLAY", "WAYLAND_DISPLAY"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    EXPECT_TRUE(versionText().starts_with("quillbeck "));
}

}  // namespace
}  // namespace quillbeck
