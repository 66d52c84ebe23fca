// Filling the file list from a large directory, next to `ls -f` (no sort) and `ls` (sorted in
// the locale) over the same directory in the same run. Run by bench/filelist_bench.sh, which
// makes the directory; prints the times and the ratios against both peers.
#include "browsing/FileListBox.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string benchDirectory;  // the directory of many files
std::string emptyDirectory;  // visited between fills, so that every fill reads anew

void fillFileList(benchmark::State& state) {
    quillbeck::TFileListBox list;
    list.resize(241, 273);
    for (auto _ : state) {
        state.PauseTiming();
        list.setDirectory(emptyDirectory);
        state.ResumeTiming();
        list.setDirectory(benchDirectory);
        benchmark::DoNotOptimize(list.items().data());
    }
    state.counters["files"] = static_cast<double>(list.items().size());
}

// Runs ls over the directory as a whole process, reading all it writes, as a user's pipe would.
void runLs(benchmark::State& state, const std::vector<std::string>& options) {
    std::vector<std::string> words{"ls"};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(benchDirectory);
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<char> sink(1 << 16);
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "ls", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        while (spawned == 0 && ::read(out[0], sink.data(), sink.size()) > 0) {
        }
        ::close(out[0]);
        int status = 0;
        if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("ls failed");
            return;
        }
    }
}

void lsUnsorted(benchmark::State& state) {
    runLs(state, {"-f"});
}

void lsSorted(benchmark::State& state) {
    runLs(state, {});
}

// Keeps the console output and remembers each benchmark's median real time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }

    void printRatios() const {
        const double fill = medians_.count("FillFileList") ? medians_.at("FillFileList") : 0;
        std::printf("\nMedians (ms): file list %.1f, ls -f %.1f, ls %.1f\n", fill, median("LsUnsorted"),
                    median("LsSorted"));
        for (const char* peer : {"LsUnsorted", "LsSorted"}) {
            if (median(peer) > 0 && fill > 0) {
                std::printf("file list / %-10s = %.2f\n", peer, fill / median(peer));
            }
        }
    }

private:
    double median(const std::string& name) const { return medians_.count(name) ? medians_.at(name) : 0; }
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    const char* directory = std::getenv("QB_BENCH_DIRECTORY");
    const char* empty = std::getenv("QB_BENCH_EMPTY_DIRECTORY");
    if (directory == nullptr || empty == nullptr) {
        std::fprintf(stderr,
                     "Set QB_BENCH_DIRECTORY and QB_BENCH_EMPTY_DIRECTORY (bench/filelist_bench.sh does).\n");
        return 2;
    }
    benchDirectory = directory;
    emptyDirectory = empty;
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("FillFileList", fillFileList)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("LsUnsorted", lsUnsorted)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("LsSorted", lsSorted)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
