// The whole selection of a file in the real window, as the file list's click runs it: load or
// extract, draw onto the work bitmap, stretch into the preview, set the size labels. Next to
// it, on the same file in the same run, Qt's own way to show an icon enlarged: QImageReader
// reading the icon file's 32 x 32 image and QImage::scaled to 69 x 69 without smoothing.
// Inputs are made by the tests' writers: a 16/32/48 icon file and a program file with the same
// three images. Prints microseconds per selection and the ratio to the peer.
//
// The ratio is taken from CPU time, not from the clock on the wall: both sides are CPU-bound and
// wait for nothing, and on a machine shared with builds the wall-clock time of a repetition says
// more about how many compilers ran beside it than about the work (bench/all.sh also runs this
// under `nice`). Between selections the events that a selection posts (the preview's repaint)
// are handled, untimed, as the event loop handles them between clicks; the peer's loop does the
// same, so that both carry the same cost of pausing the timer.

#include "BenchFiles.h"
#include "RatioReporter.h"
#include "browsing/FileListBox.h"
#include "main_window/Quillbeck1.h"
#include "platform/graphics/ScreenFacts.h"
#include "support/IconFileBuilder.h"
#include "support/PeFileBuilder.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace quillbeck;
using namespace quillbeck::testing;

std::filesystem::path inputs;
std::unique_ptr<TForm1> window;

std::vector<GroupImage> threeSizes() {
    std::vector<GroupImage> images;
    for (int size : {16, 32, 48}) {
        images.push_back({.width = static_cast<std::uint8_t>(size),
                          .height = static_cast<std::uint8_t>(size),
                          .image = solidImage(size, size, 0xFF3060C0u)});
    }
    return images;
}

void writeInputs() {
    inputs = benchmarking::makeRunFolder("quillbeck-selection-bench");
    std::vector<IconEntry> entries;
    for (const GroupImage& image : threeSizes()) {
        entries.push_back({.width = image.width, .height = image.height, .image = image.image});
    }
    std::ofstream(inputs / "icon.ico", std::ios::binary) << asString(iconFile(entries));
    std::ofstream(inputs / "program.exe", std::ios::binary)
        << asString(programFile({.resources = iconGroup(numbered(1), threeSizes())}).contiguous());
}

// Selects the first file whose name begins with `letter`, typed into the file list as a user
// types it after a pause, so that the letter starts a search of its own rather than extending
// the previous one; the benchmark then raises the click again and again.
void typeIntoFileList(char letter) {
    static std::chrono::milliseconds pausedClock{0};
    pausedClock += 2 * TFileListBox::kTypeAheadWindow;
    window->FileListBox1->setClock([] { return pausedClock; });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (letter - 'a'), Qt::NoModifier, QString(QChar(letter)));
    QApplication::sendEvent(window->FileListBox1, &press);
}

// What the event loop does between two clicks: repaint what the last one changed.
void handlePostedEventsUntimed(benchmark::State& state) {
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
}

void selectFile(benchmark::State& state, const std::string& name) {
    typeIntoFileList(name.front());
    if (window->FileListBox1->fileName() != (inputs / name).native()) {
        state.SkipWithError("the file was not selected");
        return;
    }
    for (auto _ : state) {
        window->FileListBox1Click(window->FileListBox1);
        handlePostedEventsUntimed(state);
    }
    benchmark::DoNotOptimize(window->Label1->caption());
}

void BM_SelectIconFile(benchmark::State& state) {
    selectFile(state, "icon.ico");
}
void BM_SelectProgramFile(benchmark::State& state) {
    selectFile(state, "program.exe");
}

void BM_QtReadAndScaleIconFile(benchmark::State& state) {
    const QString path = QString::fromStdString((inputs / "icon.ico").native());
    for (auto _ : state) {
        QImageReader reader(path, "ico");
        reader.jumpToImage(1);
        const QImage scaled = reader.read().scaled(69, 69, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        benchmark::DoNotOptimize(scaled.constBits());
        handlePostedEventsUntimed(state);
    }
}

BENCHMARK(BM_SelectIconFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectProgramFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QtReadAndScaleIconFile)->Unit(benchmark::kMicrosecond);

// With repetitions, the median stands for the benchmark; both sides are timed by the CPU time
// they take, which the other work on a shared machine does not stretch.
class SelectionReporter : public benchmarking::RatioReporter {
public:
    SelectionReporter() : RatioReporter(Clock::Cpu) {}

    void Finalize() override {
        ConsoleReporter::Finalize();
        const double peer = time("BM_QtReadAndScaleIconFile");
        for (const char* name : {"BM_SelectIconFile", "BM_SelectProgramFile"}) {
            std::printf(
                "%-24s %8.1f us of CPU per selection, %.2fx Qt's read-and-scale of the same icon file\n",
                name, time(name), peer > 0 ? time(name) / peer : 0.0);
        }
        printRatioRow("selection of a 16/32/48 icon file (us of CPU)", time("BM_SelectIconFile"),
                      "Qt read-and-scale of the icon file", peer);
        printRatioRow("selection of a program file (us of CPU)", time("BM_SelectProgramFile"),
                      "Qt read-and-scale of the icon file", peer);
    }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const platform::ScopedScreenFacts screen(platform::Size{32, 32}, 32);
    writeInputs();
    window = std::make_unique<TForm1>(nullptr);
    window->buildFromDefinition();
    window->show();
    window->FileListBox1->setDirectory(inputs.native());

    benchmark::Initialize(&argc, argv);
    SelectionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    window.reset();
    std::filesystem::remove_all(inputs);
    return 0;
}
