// The real window selecting crafted files, as the file list's click runs it, next to selecting a
// real small program file (the installer stub of Debian's nsis-common) in the same run: the CPU
// time of one selection, and the most memory the process held during the selections of a file
// above what it held at rest before them. The crafted files are the tests' writers' (those of at
// most a mebibyte and those of up to 16 MiB, program files and icon files), each alone in a
// folder of its own so that the list selects it by its first letter. A selection that raises
// (an icon file's image too large to hold) counts as done: the window shows the error report and
// goes on, as the `reports` counter says (selecting the file by typing runs the click once more,
// whose report, with no window to show it in, goes to standard error). Also selected: a program
// file whose icon is one 256-pixel PNG image, as the thumbnail samples' large-png.dll.

#include "BenchFiles.h"
#include "RatioReporter.h"
#include "browsing/FileListBox.h"
#include "main_window/Quillbeck1.h"
#include "platform/graphics/ScreenFacts.h"
#include "platform/system/Exceptions.h"
#include "support/CraftedInputs.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>

namespace {

using namespace quillbeck;
using namespace quillbeck::testing;

constexpr const char* kInstaller = "/usr/share/nsis/Stubs/zlib-x86-unicode";
constexpr const char* kRealName = "installer.exe";
// A program file whose icon is one 256-pixel PNG image, as the thumbnail samples' large-png.dll.
constexpr const char* kRealPngName = "large-png.dll";

std::filesystem::path inputs;
std::unique_ptr<TForm1> window;

void writeInput(const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(inputs / name);
    std::ofstream(inputs / name / name, std::ios::binary) << asString(bytes);
}

void typeIntoFileList(char letter) {
    static std::chrono::milliseconds pausedClock{0};
    pausedClock += 2 * TFileListBox::kTypeAheadWindow;
    window->FileListBox1->setClock([] { return pausedClock; });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (letter - 'a'), Qt::NoModifier, QString(QChar(letter)));
    QApplication::sendEvent(window->FileListBox1, &press);
}

void selectFile(benchmark::State& state, const std::string& name) {
    window->FileListBox1->setDirectory((inputs / name).native());
    typeIntoFileList(name.front());
    if (window->FileListBox1->fileName() != (inputs / name / name).native()) {
        state.SkipWithError("the file was not selected");
        return;
    }
    QApplication::processEvents();
    // What earlier work freed goes back to the system, so that the memory a selection needs is
    // not found already resident.
    malloc_trim(0);
    benchmarking::resetPeakMemory();
    const long rest = benchmarking::statusKiB("VmRSS");
    int reports = 0;
    for (auto _ : state) {
        try {
            window->FileListBox1Click(window->FileListBox1);
        } catch (const Exception&) {
            ++reports;
        }
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["above_rest_KiB"] = static_cast<double>(benchmarking::statusKiB("VmHWM") - rest);
    state.counters["reports"] = reports;
}

class CraftedSelectionReporter : public benchmarking::RatioReporter {
public:
    CraftedSelectionReporter(std::vector<std::string> crafted)
        : RatioReporter(Clock::Cpu), crafted_(std::move(crafted)) {}

    void Finalize() override {
        ConsoleReporter::Finalize();
        double mostTime = 0;
        double mostMemory = 0;
        std::string slowest;
        std::string largest;
        for (const std::string& name : crafted_) {
            if (time(name) > mostTime) {
                mostTime = time(name);
                slowest = name;
            }
            if (counter(name, "above_rest_KiB") > mostMemory) {
                mostMemory = counter(name, "above_rest_KiB");
                largest = name;
            }
        }
        const double real = time(kRealName);
        const double realPng = time(kRealPngName);
        std::printf("Most CPU of a crafted selection: %.1f us (%s); most memory above rest: %.0f KiB (%s)\n",
                    mostTime, slowest.c_str(), mostMemory, largest.c_str());
        printRatioRow("window selecting the worst crafted file of <= 16 MiB (us of CPU)", mostTime,
                      "selecting a real small program file (installer stub)", real);
        printRatioRow("window selecting the worst crafted file of <= 16 MiB (us of CPU)", mostTime,
                      "selecting the 256-pixel PNG icon's program file", realPng);
        // Memory above rest is set against the goal of 64 MiB: a real small file's selection may
        // need no more than the window holds at rest, and a ratio to nothing says nothing.
        std::printf(
            "QB-RATIO\twindow selecting the worst crafted file, memory above rest (KiB)\t%.0f\tthe "
            "goal, 64 MiB\t%d\t%.2f\n",
            mostMemory, 64 * 1024, mostMemory / (64 * 1024));
        std::printf(
            "Memory above rest, real files: %.0f KiB (installer stub), %.0f KiB (256-pixel PNG icon)\n",
            counter(kRealName, "above_rest_KiB"), counter(kRealPngName, "above_rest_KiB"));
    }

private:
    std::vector<std::string> crafted_;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const platform::ScopedScreenFacts screen(platform::Size{32, 32}, 32);
    inputs = benchmarking::makeRunFolder("quillbeck-crafted-selection-bench");
    std::vector<std::string> crafted;
    auto all = testing::crafted::smallCraftedInputs();
    for (auto& input : testing::crafted::largeCraftedInputs()) {
        all.push_back(std::move(input));
    }
    for (const auto& input : all) {
        writeInput(input.name, input.bytes);
        crafted.push_back(input.name);
    }
    std::filesystem::create_directories(inputs / kRealName);
    std::filesystem::copy_file(kInstaller, inputs / kRealName / kRealName);
    QImage png(256, 256, QImage::Format_ARGB32);
    png.fill(QColor(40, 120, 200, 128));
    writeInput(kRealPngName,
               programFile({.resources = iconGroup(
                                numbered(1), {GroupImage{.width = 0, .height = 0, .image = pngImage(png)}})})
                   .contiguous());

    window = std::make_unique<TForm1>(nullptr);
    window->buildFromDefinition();
    window->show();
    for (const char* real : {kRealName, kRealPngName}) {
        benchmark::RegisterBenchmark(real, [real](benchmark::State& state) {
            selectFile(state, real);
        })->Unit(benchmark::kMicrosecond);
    }
    for (const std::string& name : crafted) {
        benchmark::RegisterBenchmark(name.c_str(), [name](benchmark::State& state) {
            selectFile(state, name);
        })->Unit(benchmark::kMicrosecond);
    }

    benchmark::Initialize(&argc, argv);
    CraftedSelectionReporter reporter(crafted);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    window.reset();
    std::filesystem::remove_all(inputs);
    return 0;
}
