#include "app/CommandLine.h"
#include "app/Quillbeck.h"
#include "platform/forms/DisplayConnection.h"
#include "platform/forms/FontConfigurationPreload.h"
#include "platform/system/Diagnostics.h"
#include "platform/system/FileSizeLimit.h"

#include <QApplication>
#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace {

// The exit status when the window cannot be shown for want of a display.
constexpr int kNoDisplayExitCode = 1;

// 0 once the text is out; 1 when standard output could not take it (a closed pipe, a full disk).
int printed(const std::string& text) {
    const bool written = std::fputs(text.c_str(), stdout) >= 0;
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

// The command line is answered before Qt starts, so that --help and --version need no display.
// The application object exists before the program's entry runs, as the platform makes it.
int runFromCommandLine(std::span<char*> all) {
    const auto operands = all.subspan(all.empty() ? 0 : 1);
    const std::vector<std::string> arguments(operands.begin(), operands.end());
    quillbeck::platform::setDiagnosticName(std::string(quillbeck::kQuillbeckIdentity.diagnosticName));
    const quillbeck::CommandLine commandLine = quillbeck::parseCommandLine(arguments);
    if (std::holds_alternative<quillbeck::ShowHelp>(commandLine)) {
        return printed(quillbeck::helpText());
    }
    if (std::holds_alternative<quillbeck::ShowVersion>(commandLine)) {
        return printed(quillbeck::versionText());
    }
    if (const auto* error = std::get_if<quillbeck::UsageError>(&commandLine)) {
        quillbeck::platform::writeDiagnostic(error->message);
        (void)std::fprintf(stderr, "%.*s\n", static_cast<int>(quillbeck::kUsage.size()),
                           quillbeck::kUsage.data());
        return quillbeck::kUsageExitCode;
    }
    const auto& request = std::get<quillbeck::StartWindow>(commandLine);
    if (!request.ignoredOperands.empty()) {
        quillbeck::platform::writeDiagnostic(quillbeck::ignoredOperandsLine(request.ignoredOperands));
    }

    quillbeck::platform::FontConfigurationPreload fontConfiguration;
    // Qt sees the program's name only: an operand such as "-style" is a file's name, not one of
    // Qt's options.
    std::string programName = all.empty() ? std::string("quillbeck") : std::string(all.front());
    int qtArgc = 1;
    std::array<char*, 2> qtArgv{programName.data(), nullptr};
    std::optional<quillbeck::platform::DisplayOpening> displayOpening(std::in_place, kNoDisplayExitCode);
    QApplication qtApplication(qtArgc, qtArgv.data());
    displayOpening.reset();
    const quillbeck::platform::DisplayLossEndsRun displayLossEndsRun;
    fontConfiguration.wait();
    quillbeck::TApplication Application(quillbeck::kQuillbeckIdentity);
    return quillbeck::runQuillbeck(Application, request.path);
}

}  // namespace

int main(int argc, char** argv) {
    quillbeck::platform::failWritesPastFileSizeLimit();
    try {
        return runFromCommandLine(std::span<char*>(argv, static_cast<std::size_t>(argc)));
    } catch (...) {
        // The program's entry shows every failure of its own; what reaches here is the command
        // line's or Qt's start running out of memory.
        quillbeck::platform::writeDiagnostic("out of memory");
        return 1;
    }
}
