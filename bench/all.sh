#!/usr/bin/env bash
# Runs every benchmark of the project, one after the other, and prints one table: each row a
# piece of work, our time, the peer measured in the same run, and ours / peer.
#
#   bench/all.sh                 (the README's numbers are renewed from its table)
#
# Every benchmark prints its own results in full (kept in build/bench-all/<name>.log) and, for
# the table, one line per row, tab-separated:
#
#   QB-RATIO <TAB> work (unit) <TAB> ours <TAB> peer's name <TAB> peer <TAB> ours / peer
#
# A new benchmark joins by printing such lines and by one more `run` line below.
# QB_BENCH_KEEP names a folder where the large directories of the file list benchmark are kept
# between runs (a million files take minutes to make); without it they are made in /tmp and
# removed. QB_BENCH_MILLION=0 leaves the million-file run out. QB_BUILD names a build to measure
# as it is (the program in src/app, the benchmarks in bench); without it the release preset's
# build is brought up to date and measured.
set -uo pipefail
cd "$(dirname "$0")/.."

logs="build/bench-all"
mkdir -p "$logs"
table="$logs/table.tsv"
: >"$table"
failed=()

if [ -z "${QB_BUILD:-}" ]; then
  # The programs, every benchmark program (bench/*_bench.cpp), the thumbnail benchmarks' sample
  # writers, the dead share the start-up benchmark mounts, nothing else of the build.
  targets=(quillbeck quillbeck-thumbnailer quillbeck-extract make_thumbnail_samples make_crafted_inputs flaky_share)
  for source in bench/*_bench.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
  cmake --preset release >/dev/null && nice cmake --build --preset release -j2 --target "${targets[@]}" >/dev/null || {
    echo "the release build failed" >&2
    exit 1
  }
fi
export QB_BUILD="${QB_BUILD:-build/release}"
export QB_PROGRAM="${QB_PROGRAM:-$PWD/$QB_BUILD/src/app/quillbeck}"

# run <name> <command...>: runs one benchmark, shows its output, keeps its ratio rows.
run() {
  local name="$1"
  shift
  echo "== $name: $*"
  if nice "$@" 2>&1 | tee "$logs/$name.log"; then
    grep '^QB-RATIO' "$logs/$name.log" | cut -f2- >>"$table"
  else
    failed+=("$name")
  fi
}

run startup bench/startup.sh 10
run filelist-100k bench/filelist_bench.sh 100000
if [ "${QB_BENCH_MILLION:-1}" != 0 ]; then
  run filelist-1m bench/filelist_bench.sh 1000000
fi
# Repetitions of ours and the peer interleaved, so that both meet the same load.
run selection "$QB_BUILD/bench/selection_bench" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true
run icon bench/icon_bench.sh
run bounded-read "$QB_BUILD/bench/bounded_read_bench"
run png "$QB_BUILD/bench/png_bench"
run thumbnail bench/thumbnail_bench.sh
run extract bench/extract_bench.sh
run worst-case bench/worst_case.sh
run crafted-selection "$QB_BUILD/bench/crafted_selection_bench"

echo
echo "All benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg):"
{
  printf 'work\tours\tpeer\tpeer time\tours / peer\n'
  cat "$table"
} | column -t -s $'\t'
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed: ${failed[*]} (see $logs/)" >&2
  exit 1
fi
