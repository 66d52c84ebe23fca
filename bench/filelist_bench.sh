#!/usr/bin/env bash
# Times filling the file list from a directory of 100,000 files against `ls -f` and sorted `ls`
# over the same directory, in one run, and prints the ratios. Usage: bench/filelist_bench.sh [files]
set -euo pipefail
cd "$(dirname "$0")/.."
files="${1:-100000}"
build="build/filelist-bench"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQB_BUILD_BENCH=ON -DQB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target filelist_bench -j2 >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/many" "$work/empty"
# Names of the kind a download or build folder holds: mixed case, digits, several extensions.
awk -v n="$files" 'BEGIN {
  split("icon Setup readme App lib IMG_ Tool data Report", stem, " ");
  split(".ico .exe .dll .txt .png", ext, " ");
  for (i = 0; i < n; i++) printf "%s%d%s\n", stem[i % 9 + 1], (i * 7919) % n, ext[i % 5 + 1];
}' | (cd "$work/many" && xargs touch)

echo "Directory of $(find "$work/many" -type f | wc -l) files; locale ${LC_ALL:-${LC_COLLATE:-${LANG:-C}}}; $(nproc) cores"
QB_BENCH_DIRECTORY="$work/many" QB_BENCH_EMPTY_DIRECTORY="$work/empty" \
  "$build/bench/filelist_bench" --benchmark_repetitions=7 --benchmark_report_aggregates_only=true --benchmark_color=false
