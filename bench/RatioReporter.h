#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quillbeck::benchmarking {

// The console's report, keeping each benchmark's time (the median, where repetitions run) and
// counters, so that a benchmark can end with the rows that bench/all.sh gathers into its table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Real, Cpu };
    explicit RatioReporter(Clock clock = Clock::Real) : clock_(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
                const std::string name = run.run_name.function_name;
                times_[name] = clock_ == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
                for (const auto& [counter, value] : run.counters) {
                    counters_[name][counter] = value.value;
                }
            }
        }
    }

protected:
    double time(const std::string& benchmarkName) { return times_[benchmarkName]; }
    double counter(const std::string& benchmarkName, const std::string& counterName) {
        return counters_[benchmarkName][counterName];
    }

    // One row of bench/all.sh's table: work, ours, the peer's name, the peer, ours / peer. A side
    // that did not run gives no row.
    static void printRatioRow(const std::string& work, double ours, const std::string& peerName, double peer,
                              int decimals = 1) {
        if (ours > 0 && peer > 0) {
            std::printf("QB-RATIO\t%s\t%.*f\t%s\t%.*f\t%.2f\n", work.c_str(), decimals, ours,
                        peerName.c_str(), decimals, peer, ours / peer);
        }
    }

private:
    Clock clock_;
    std::map<std::string, double> times_;
    std::map<std::string, std::map<std::string, double>> counters_;
};

}  // namespace quillbeck::benchmarking
