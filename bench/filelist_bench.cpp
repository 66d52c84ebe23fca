// Filling the file list from a large directory, next to `ls -f` (no sort) and `ls` (sorted in
// the locale) over the same directory in the same run; then type-ahead in the filled list, next
// to Qt's own keyboard search of a plain list view over the same names. Run by
// bench/filelist_bench.sh, which makes the directory; prints the times, the ratios against the
// peers and the memory the list holds per listed name.
#include "browsing/FileListBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QStringListModel>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string benchDirectory;  // the directory of many files
std::string emptyDirectory;  // visited between fills, so that every fill reads anew
std::size_t filesListed = 0;

// Made on the first type-ahead run and kept for the others; let go before Qt ends.
std::unique_ptr<quillbeck::TFileListBox> typeAheadList;
std::unique_ptr<QStringListModel> qtModel;
std::unique_ptr<QListView> qtView;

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
    filesListed = list.items().size();
    state.counters["files"] = static_cast<double>(filesListed);
}

// The first letters of the benchmark's names, lower-cased, are a, d, i, l, r, s and t: "a" is
// found at the top, "t" near the end, and "x" nowhere, which makes the search look at every name.
constexpr const char* kTypeAheadLetters[] = {"a", "t", "x"};

const char* letterOf(const benchmark::State& state) {
    return kTypeAheadLetters[state.range(0)];
}

// One typed letter, after a pause long enough to start a new search each time.
void typeAhead(benchmark::State& state) {
    if (!typeAheadList) {
        typeAheadList = std::make_unique<quillbeck::TFileListBox>();
        typeAheadList->resize(241, 273);
        typeAheadList->setDirectory(benchDirectory);
    }
    quillbeck::TFileListBox* list = typeAheadList.get();
    std::chrono::milliseconds now{0};
    list->setClock([&now] { return now; });
    const QString letter = QString::fromLatin1(letterOf(state));
    for (auto _ : state) {
        now += 2 * quillbeck::TFileListBox::kTypeAheadWindow;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
        QApplication::sendEvent(list, &press);
    }
    state.SetLabel(letterOf(state));
}

// Qt's own type-ahead: a list view over a string list model of the same names, searched from
// the top for the same letter each time.
void qtKeyboardSearch(benchmark::State& state) {
    if (!qtModel) {
        quillbeck::TFileListBox list;
        list.setDirectory(benchDirectory);
        QStringList names;
        names.reserve(static_cast<qsizetype>(list.items().size()));
        for (const std::string& name : list.items()) {
            names.push_back(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        }
        qtModel = std::make_unique<QStringListModel>(names);
        qtView = std::make_unique<QListView>();
        qtView->setUniformItemSizes(true);
        qtView->setModel(qtModel.get());
        QApplication::setKeyboardInputInterval(-1);  // every letter a new search
    }
    const QString letter = QString::fromLatin1(letterOf(state));
    for (auto _ : state) {
        qtView->setCurrentIndex(QModelIndex());
        qtView->keyboardSearch(letter);
    }
    state.SetLabel(letterOf(state));
}

// The heap the filled list holds, per listed name, beside the bytes of the names themselves.
std::size_t heapInUse() {
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;  // large blocks are mapped apart from the heap
}

void reportMemoryPerName() {
    auto list = std::make_unique<quillbeck::TFileListBox>();
    list->setDirectory(emptyDirectory);
    const std::size_t before = heapInUse();
    list->setDirectory(benchDirectory);
    const std::size_t after = heapInUse();
    const std::size_t count = list->items().size();
    std::size_t nameBytes = 0;
    for (const std::string& name : list->items()) {
        nameBytes += name.size();
    }
    if (count == 0) {
        return;
    }
    const double perName = static_cast<double>(after - before) / static_cast<double>(count);
    const double nameLength = static_cast<double>(nameBytes) / static_cast<double>(count);
    std::printf(
        "Memory held by the filled list: %.1f bytes per listed name, of which the name's own bytes %.1f: "
        "%.1f bytes above the name\n",
        perName, nameLength, perName - nameLength);
    std::printf(
        "QB-RATIO\tfile list memory per name, bytes above the name (%zu files)\t%.1f\tname "
        "itself\t%.1f\t%.2f\n",
        count, perName - nameLength, nameLength, (perName - nameLength) / nameLength);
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
                const std::string name =
                    run.run_name.function_name + (run.run_name.args.empty() ? "" : "/") + run.run_name.args;
                medians_[name] = run.GetAdjustedRealTime();
            }
        }
    }

    void printRatios(std::size_t files) const {
        const double fill = median("FillFileList");
        std::printf("\nMedians (ms): file list %.1f, ls -f %.1f, ls %.1f\n", fill, median("LsUnsorted"),
                    median("LsSorted"));
        const struct {
            const char* name;
            const char* shown;
        } peers[] = {{"LsUnsorted", "ls -f"}, {"LsSorted", "ls"}};
        for (const auto& peer : peers) {
            if (median(peer.name) > 0 && fill > 0) {
                std::printf("file list / %-10s = %.2f\n", peer.shown, fill / median(peer.name));
                std::printf("QB-RATIO\tfill the file list, %zu files (ms)\t%.1f\t%s\t%.1f\t%.2f\n", files,
                            fill, peer.shown, median(peer.name), fill / median(peer.name));
            }
        }
        for (std::size_t i = 0; i < std::size(kTypeAheadLetters); ++i) {
            const double ours = median("TypeAhead/" + std::to_string(i));
            const double qt = median("QtKeyboardSearch/" + std::to_string(i));
            if (ours > 0 && qt > 0) {
                std::printf(
                    "QB-RATIO\ttype-ahead \"%s\", %zu files (us)\t%.1f\tQt keyboard search\t%.1f\t%.5f\n",
                    kTypeAheadLetters[i], files, ours, qt, ours / qt);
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
    reportMemoryPerName();
    benchmark::RegisterBenchmark("FillFileList", fillFileList)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("LsUnsorted", lsUnsorted)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("LsSorted", lsSorted)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("TypeAhead", typeAhead)
        ->DenseRange(0, static_cast<int>(std::size(kTypeAheadLetters)) - 1)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("QtKeyboardSearch", qtKeyboardSearch)
        ->DenseRange(0, static_cast<int>(std::size(kTypeAheadLetters)) - 1)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(filesListed);
    typeAheadList.reset();
    qtView.reset();
    qtModel.reset();
    benchmark::Shutdown();
    return 0;
}
