// Selecting a 4 GiB sparse icon file and a 4 GiB sparse program file, each with its one image at
// the very end, next to a 4 KiB file of each kind, in the real window as the file list's click
// runs it. Time per selection comes from Google Benchmark; peak memory from a child process per
// file that selects it once (its peak resident set, reset just before the selection). Prints each
// large file's time and peak memory as a ratio to the small file of its kind.

#include "BenchFiles.h"
#include "RatioReporter.h"
#include "main_window/Quillbeck1.h"
#include "platform/graphics/ScreenFacts.h"
#include "support/IconFileBuilder.h"
#include "support/PeFileBuilder.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace quillbeck;
using namespace quillbeck::testing;

// One more than a 32-bit offset can hold, so an image that ends at the file's end still has a
// start that fits: 1,000 bytes would start at 4,294,966,296.
constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;
constexpr std::size_t kSmallFileSize = 4096;

std::filesystem::path inputs;
// Global so that benchmark functions and forked children reach it; main makes it after the
// QApplication and must let it go before that ends.
std::unique_ptr<TForm1> window;

// The four inputs, named so that typing the first letter selects each.
struct Input {
    // Also the key of the peak memory map. The first letter must be lower-case and differ among
    // the inputs, since that letter alone is typed to select the file.
    const char* name;
    const char* label;
};
constexpr Input kLargeIcon{"a-large.ico", "4 GiB icon file"};
constexpr Input kSmallIcon{"b-small.ico", "4 KiB icon file"};
constexpr Input kLargeProgram{"c-large.exe", "4 GiB program file"};
constexpr Input kSmallProgram{"d-small.exe", "4 KiB program file"};

Bytes iconImage() {
    return solidImage(16, 16, 0xFF3060C0u);
}

// `head` at the start and `tail` ending exactly at `size`, the rest a hole that takes no room.
void writeSparse(const std::filesystem::path& path, const Bytes& head, const Bytes& tail,
                 std::uint64_t size) {
    // ftruncate sets the full length without writing the middle. `size` must be no less than the
    // tail's length, or the unsigned subtraction wraps. An empty tail passes, as writing nothing
    // returns 0. A short write ends the program just as an error does, so no benchmark runs on a
    // partial file.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 || ftruncate(file, static_cast<off_t>(size)) != 0 ||
        pwrite(file, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()) ||
        pwrite(file, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) !=
            static_cast<ssize_t>(tail.size())) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    close(file);
}

void writeIconFiles() {
    const Bytes image = iconImage();
    const auto imageSize = static_cast<std::uint32_t>(image.size());
    // The entry carries no image, just the size and offset of one; writeSparse then puts the image
    // at that same offset, the file's length less the image's.
    const Bytes head = iconFile({IconEntry{.width = 16,
                                           .height = 16,
                                           .bytesInResource = imageSize,
                                           .imageOffset = static_cast<std::uint32_t>(kFourGiB - imageSize)}});
    writeSparse(inputs / kLargeIcon.name, head, image, kFourGiB);
    const Bytes small = iconFile({IconEntry{.width = 16, .height = 16, .image = image}});
    writeSparse(inputs / kSmallIcon.name, small, {}, kSmallFileSize);
}

void writeProgramFiles() {
    const std::vector<GroupImage> images{{.width = 16, .height = 16, .image = iconImage()}};
    // Built once to learn how long the resources are, then again with the offset that makes them
    // end at 4 GiB. Both builds take the same images, because writeSparse places the second
    // build's resources by their own length, which must match the first's.
    const BuiltProgram first = programFile({.resources = iconGroup(numbered(1), images)});
    const auto resourceOffset = static_cast<std::uint32_t>(kFourGiB - first.resources.size());
    const BuiltProgram large =
        programFile({.resources = iconGroup(numbered(1), images), .resourceFileOffset = resourceOffset});
    writeSparse(inputs / kLargeProgram.name, large.headers, large.resources, kFourGiB);
    const Bytes small = first.contiguous();
    writeSparse(inputs / kSmallProgram.name, small, {},
                std::max<std::uint64_t>(small.size(), kSmallFileSize));
}

bool selectInFileList(const Input& input) {
    const char letter = input.name[0];
    // The key code is counted from Key_A, so 'c' gives Key_A + 2, which is Key_C.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (letter - 'a'), Qt::NoModifier, QString(QChar(letter)));
    QApplication::sendEvent(window->FileListBox1, &press);
    // Comparing the whole path catches a letter that selected nothing or another file.
    return window->FileListBox1->fileName() == (inputs / input.name).native();
}

// The peak resident set of a child that selects the file once, in KiB; -1 when it failed.
long peakKibibytesOfSelecting(const Input& input) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -1;
    }
    // The child works on its own copy of the window, so its selection leaves the parent's as it
    // was. If fork fails, the parent goes on below, reads an empty pipe and returns -1.
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        long peak = -1;
        if (selectInFileList(input)) {
            // Reset after the typed letter and just before the click, so that the mark covers the
            // click and not the search for the file.
            benchmarking::resetPeakMemory();
            window->FileListBox1Click(window->FileListBox1);
            peak = benchmarking::statusKiB("VmHWM");
        }
        (void)!write(pipeEnds[1], &peak, sizeof(peak));
        // Leaves without running exit handlers or flushing output buffers copied from the parent,
        // which would otherwise be printed twice.
        _exit(0);
    }
    // With the parent's write end open, the read below would wait forever for a child that died
    // before writing.
    close(pipeEnds[1]);
    long peak = -1;
    if (read(pipeEnds[0], &peak, sizeof(peak)) != sizeof(peak)) {
        peak = -1;
    }
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    return peak;
}

void selectRepeatedly(benchmark::State& state, const Input& input) {
    // The file is selected before the loop, so the timing covers the click handler alone.
    if (!selectInFileList(input)) {
        state.SkipWithError("the file was not selected");
        return;
    }
    for (auto _ : state) {
        window->FileListBox1Click(window->FileListBox1);
    }
    benchmark::DoNotOptimize(window->Label1->caption());
}

void BM_SelectLargeIconFile(benchmark::State& state) {
    selectRepeatedly(state, kLargeIcon);
}
void BM_SelectSmallIconFile(benchmark::State& state) {
    selectRepeatedly(state, kSmallIcon);
}
void BM_SelectLargeProgramFile(benchmark::State& state) {
    selectRepeatedly(state, kLargeProgram);
}
void BM_SelectSmallProgramFile(benchmark::State& state) {
    selectRepeatedly(state, kSmallProgram);
}

// The reporter finds these results by function name and prints them as microseconds, so a changed
// name or unit must be changed in BoundedReadReporter too.
BENCHMARK(BM_SelectLargeIconFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectSmallIconFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectLargeProgramFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectSmallProgramFile)->Unit(benchmark::kMicrosecond);

// Joins two measurements: peaks taken in child processes before the benchmarks, handed in at
// construction, and times that the base class gathers while they run. Finalize comes after the
// last run, when both are complete.
class BoundedReadReporter : public benchmarking::RatioReporter {
public:
    explicit BoundedReadReporter(std::map<std::string, long> peaks) : peaks_(std::move(peaks)) {}

    void Finalize() override {
        ConsoleReporter::Finalize();
        printPair(kLargeIcon, "BM_SelectLargeIconFile", kSmallIcon, "BM_SelectSmallIconFile");
        printPair(kLargeProgram, "BM_SelectLargeProgramFile", kSmallProgram, "BM_SelectSmallProgramFile");
    }

private:
    void printPair(const Input& large, const char* largeBench, const Input& small, const char* smallBench) {
        const double largeTime = time(largeBench);
        const double peerTime = time(smallBench);
        const long peak = peaks_[large.name];
        const long peerPeak = peaks_[small.name];
        // A benchmark left out by a filter has time 0, and the ratio is then 0 instead of a
        // division by zero. Times of 300 us and 250 us print as 1.20x.
        const double timeRatio = peerTime > 0 ? largeTime / peerTime : 0.0;
        const double memoryRatio =
            peerPeak > 0 ? static_cast<double>(peak) / static_cast<double>(peerPeak) : 0.0;
        std::printf(
            "%-20s %9.1f us, peak %7ld KiB | %-20s %9.1f us, peak %7ld KiB | time %.2fx, memory %.3fx\n",
            large.label, largeTime, peak, small.label, peerTime, peerPeak, timeRatio, memoryRatio);
        printRatioRow(std::string("select ") + large.label + " (us)", largeTime, small.label, peerTime);
        // Printed here because printRatioRow gives ratios two decimals and this one has three. It
        // does not depend on the timed runs, so it appears even when they are filtered out.
        std::printf("QB-RATIO\tselect %s, peak memory (KiB)\t%ld\t%s\t%ld\t%.3f\n", large.label, peak,
                    small.label, peerPeak, memoryRatio);
    }

    std::map<std::string, long> peaks_;
};

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication, which reads it when constructed; the final 0 keeps a platform the
    // caller has already chosen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const platform::ScopedScreenFacts screen(platform::Size{32, 32}, 32);
    inputs = std::filesystem::temp_directory_path() / "quillbeck-bounded-read-bench";
    // Files left from an earlier run would be listed too, and could answer to one of the typed
    // letters.
    std::filesystem::remove_all(inputs);
    std::filesystem::create_directories(inputs);
    writeIconFiles();
    writeProgramFiles();
    window = std::make_unique<TForm1>(nullptr);
    window->buildFromDefinition();
    window->show();
    window->FileListBox1->setDirectory(inputs.native());

    // Measured before the benchmarks, so that each child is forked from a parent that has not yet
    // run a selection, and memory kept from timed runs does not count in the peaks.
    std::map<std::string, long> peaks;
    for (const Input& input : {kLargeIcon, kSmallIcon, kLargeProgram, kSmallProgram}) {
        peaks[input.name] = peakKibibytesOfSelecting(input);
    }
    benchmark::Initialize(&argc, argv);
    BoundedReadReporter reporter(std::move(peaks));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The window is a global and would otherwise be destroyed after the QApplication, which a
    // widget must not outlive.
    window.reset();
    std::filesystem::remove_all(inputs);
    return 0;
}
