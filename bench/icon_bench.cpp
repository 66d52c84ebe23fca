// Icon acquisition next to its peers, on the same bytes in the same run:
//  - decoding a 16/32/48 icon file (the 32 x 32 image chosen and made into an icon) next to Qt's
//    own ICO reader reading that 32 x 32 image, and reading all three;
//  - taking the first icon of a large program file (resources at its end) next to a small one,
//    and next to `wrestool -x -t14` from icoutils run over the large file as a whole process
//    (and our own extraction run as a whole process too, for a like-for-like pair).
// Run by bench/icon_bench.sh, which makes the program files and measures peak memory. The
// modes --make-program-file, --extract-once, --decode-once, --qt-decode-once and --idle serve it.

#include "icons/ProgramIconExtractor.h"
#include "icons/TIcon.h"
#include "platform/graphics/IconHandles.h"
#include "platform/graphics/ScreenFacts.h"
#include "support/IconFileBuilder.h"
#include "support/PeFileBuilder.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace quillbeck;
using namespace quillbeck::testing;

std::string selfPath;
std::string largeProgram;  // QB_BENCH_LARGE_PROGRAM
std::string smallProgram;  // QB_BENCH_SMALL_PROGRAM

// Photograph-like pixels, so that neither reader meets runs of one colour.
Bytes noisyImage(int size, unsigned seed) {
    std::mt19937 random(seed);
    return bitmapImage(
        {.width = size,
         .height = size,
         .bitCount = 32,
         .pixel = [&random](int, int) { return static_cast<std::uint32_t>(random()) | 0xFF000000u; },
         .transparent = [](int x, int y) { return (x + y) % 5 == 0; }});
}

const Bytes& threeSizeIconFile() {
    static const Bytes file = iconFile({IconEntry{.width = 16, .height = 16, .image = noisyImage(16, 1)},
                                        IconEntry{.width = 32, .height = 32, .image = noisyImage(32, 2)},
                                        IconEntry{.width = 48, .height = 48, .image = noisyImage(48, 3)}});
    return file;
}

std::vector<Resource> benchIcons() {
    auto image = [](std::uint8_t size, unsigned seed) {
        return GroupImage{.width = size, .height = size, .bitCount = 32, .image = noisyImage(size, seed)};
    };
    return iconGroup(numbered(1), {image(16, 4), image(32, 5), image(48, 6)});
}

// A program file whose resources lie `megabytes` into it, after filler of no pattern.
bool makeProgramFile(const std::string& path, std::uint64_t megabytes) {
    const std::uint64_t gap = megabytes << 20;
    // The code section covers everything before the resources, as in a large real program.
    const auto resourceFileOffset = static_cast<std::uint32_t>(std::max<std::uint64_t>(gap, 0x400));
    const std::uint32_t codeSize = resourceFileOffset - kCodeFileOffset;
    const std::uint32_t resourceRva = (kCodeRva + codeSize + 0xFFF) & ~0xFFFu;
    const BuiltProgram program = programFile({.resources = benchIcons(),
                                              .resourceFileOffset = resourceFileOffset,
                                              .resourceRva = resourceRva,
                                              .codeSize = codeSize});
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) {
        return false;
    }
    bool ok = ::write(file, program.headers.data(), program.headers.size()) ==
              static_cast<ssize_t>(program.headers.size());
    std::vector<std::uint32_t> filler(1 << 18);
    std::mt19937 random(7);
    for (std::uint64_t at = program.headers.size(); ok && at < program.resourceFileOffset;) {
        for (auto& word : filler) {
            word = static_cast<std::uint32_t>(random());
        }
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(filler.size() * sizeof(std::uint32_t), program.resourceFileOffset - at));
        ok = ::pwrite(file, filler.data(), count, static_cast<off_t>(at)) == static_cast<ssize_t>(count);
        at += count;
    }
    ok = ok && ::pwrite(file, program.resources.data(), program.resources.size(),
                        program.resourceFileOffset) == static_cast<ssize_t>(program.resources.size());
    return ::close(file) == 0 && ok;
}

void decodeOurs(benchmark::State& state) {
    platform::ScopedScreenFacts screen(platform::Size{32, 32}, 32);
    for (auto _ : state) {
        TIcon icon;
        icon.loadFromBytes(threeSizeIconFile());
        benchmark::DoNotOptimize(icon.handle());
    }
}

QImage qtRead(const Bytes& file, int imageIndex) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()),
                                               static_cast<qsizetype>(file.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ico");
    reader.jumpToImage(imageIndex);
    return reader.read();
}

void decodeQtThirtyTwo(benchmark::State& state) {
    for (auto _ : state) {
        const QImage image = qtRead(threeSizeIconFile(), 1);
        if (image.width() != 32) {
            state.SkipWithError("Qt's ICO reader did not give the 32 x 32 image");
            return;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

void decodeQtAllThree(benchmark::State& state) {
    for (auto _ : state) {
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(threeSizeIconFile().data()),
                                                   static_cast<qsizetype>(threeSizeIconFile().size()));
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "ico");
        for (int i = 0; i < 3; ++i) {
            reader.jumpToImage(i);
            const QImage image = reader.read();
            benchmark::DoNotOptimize(image.constBits());
        }
    }
}

void extractOurs(benchmark::State& state, const std::string* path) {
    platform::ScopedScreenFacts screen(platform::Size{32, 32}, 32);
    for (auto _ : state) {
        const platform::IconHandle icon = extractProgramIcon(*path);
        if (icon == platform::kNoIcon) {
            state.SkipWithError("no icon");
            return;
        }
        platform::destroyIcon(icon);
    }
}

// Runs a whole process to its end, its output thrown away; false if it did not end with 0.
bool runProcess(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void wholeRun(benchmark::State& state, std::vector<std::string> words) {
    for (auto _ : state) {
        if (!runProcess(words)) {
            state.SkipWithError("the process failed");
            return;
        }
    }
}

// Keeps every result for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The median of the repetitions where there are several, else the one run; in seconds.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && !times.count(run.run_name.function_name);
            if ((median || single) && !run.error_occurred) {
                times[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void printRatio(const std::map<std::string, double>& times, const char* ours, const char* peer,
                const char* meaning) {
    const auto a = times.find(ours);
    const auto b = times.find(peer);
    if (a != times.end() && b != times.end() && a->second > 0) {
        std::printf("%-44s %8.2f  (%s / %s)\n", meaning, b->second / a->second, peer, ours);
        // The row of bench/all.sh's table: ours over the peer, in microseconds.
        std::printf("QB-RATIO\t%s (us)\t%.1f\t%s\t%.1f\t%.2f\n", meaning, a->second * 1e6, peer,
                    b->second * 1e6, b->second > 0 ? a->second / b->second : 0.0);
    }
}

int singleRun(const std::string& mode, const std::string& argument) {
    platform::ScopedScreenFacts screen(platform::Size{32, 32}, 32);
    if (mode == "--idle") {
        return 0;
    }
    if (mode == "--extract-once") {
        return extractProgramIcon(argument) != platform::kNoIcon ? 0 : 1;
    }
    if (mode == "--decode-once") {
        TIcon icon;
        icon.loadFromBytes(threeSizeIconFile());
        return icon.handle() != platform::kNoIcon ? 0 : 1;
    }
    if (mode == "--qt-decode-once") {
        return qtRead(threeSizeIconFile(), 1).width() == 32 ? 0 : 1;
    }
    if (mode == "--make-program-file") {
        const char* megabytes = std::getenv("QB_BENCH_MEGABYTES");
        return makeProgramFile(argument, megabytes != nullptr ? std::strtoull(megabytes, nullptr, 10) : 0)
                   ? 0
                   : 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // An application object, so that Qt's image format plug-ins (ICO among them) are found.
    QGuiApplication app(argc, argv);
    if (argc >= 2 && std::strncmp(argv[1], "--", 2) == 0 && std::strncmp(argv[1], "--benchmark", 11) != 0) {
        return singleRun(argv[1], argc >= 3 ? argv[2] : "");
    }
    const char* large = std::getenv("QB_BENCH_LARGE_PROGRAM");
    const char* small = std::getenv("QB_BENCH_SMALL_PROGRAM");
    largeProgram = large != nullptr ? large : "";
    smallProgram = small != nullptr ? small : "";
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    selfPath = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : argv[0];

    benchmark::RegisterBenchmark("decode/ours", decodeOurs);
    benchmark::RegisterBenchmark("decode/qt_ico_32", decodeQtThirtyTwo);
    benchmark::RegisterBenchmark("decode/qt_ico_all3", decodeQtAllThree);
    if (!largeProgram.empty() && !smallProgram.empty()) {
        benchmark::RegisterBenchmark("extract/ours_small", extractOurs, &smallProgram);
        benchmark::RegisterBenchmark("extract/ours_large", extractOurs, &largeProgram);
        benchmark::RegisterBenchmark("extract/ours_large_process", wholeRun,
                                     std::vector<std::string>{selfPath, "--extract-once", largeProgram})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("extract/wrestool_large_process", wholeRun,
                                     std::vector<std::string>{"wrestool", "-x", "-t14", largeProgram})
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatios (peer time / our time; above 1 means ours is faster):\n");
    printRatio(reporter.times, "decode/ours", "decode/qt_ico_32", "decode 16/32/48 file vs Qt, 32x32 image");
    printRatio(reporter.times, "decode/ours", "decode/qt_ico_all3", "decode 16/32/48 file vs Qt, all three");
    printRatio(reporter.times, "extract/ours_large", "extract/ours_small",
               "extract: small-file time / large-file time");
    printRatio(reporter.times, "extract/ours_large_process", "extract/wrestool_large_process",
               "extract large file, whole runs vs wrestool");
    return 0;
}
