#!/usr/bin/env bash
# Times filling the file list from a directory of 100,000 files against `ls -f` and sorted `ls`
# over the same directory, and type-ahead in the filled list against Qt's keyboard search, in
# one run, and prints the ratios and the memory the list holds per name.
#
#   bench/filelist_bench.sh [files]      (100,000 by default)
#
# The directory is made afresh in a temporary place and removed afterwards, unless
# QB_BENCH_KEEP names a folder: there it is made once as files-<count> and reused by later runs
# (a million files take minutes to make). QB_BUILD names a build to use as it is; without it the
# release preset's build is brought up to date and used.
set -euo pipefail
cd "$(dirname "$0")/.."
files="${1:-100000}"
build="${QB_BUILD:-build/release}"

if [ -z "${QB_BUILD:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build "$build" --target filelist_bench -j2 >/dev/null
fi

make_names() {
  # Names of the kind a download or build folder holds: mixed case, digits, several extensions.
  awk -v n="$files" 'BEGIN {
    split("icon Setup readme App lib IMG_ Tool data Report", stem, " ");
    split(".ico .exe .dll .txt .png", ext, " ");
    for (i = 0; i < n; i++) printf "%s%d%s\n", stem[i % 9 + 1], (i * 7919) % n, ext[i % 5 + 1];
  }' | (cd "$1" && xargs touch)
}

if [ -n "${QB_BENCH_KEEP:-}" ]; then
  work="$QB_BENCH_KEEP"
  many="$work/files-$files"
  mkdir -p "$work/empty"
  if [ ! -e "$work/files-$files.complete" ]; then
    rm -rf "$many"
    mkdir -p "$many"
    make_names "$many"
    touch "$work/files-$files.complete"
  fi
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  many="$work/many"
  mkdir "$many" "$work/empty"
  make_names "$many"
fi

echo "Directory of $(find "$many" -maxdepth 1 -type f | wc -l) files in $many ($(stat -f -c %T "$many")); locale ${LC_ALL:-${LC_COLLATE:-${LANG:-C}}}; $(nproc) cores"
QB_BENCH_DIRECTORY="$many" QB_BENCH_EMPTY_DIRECTORY="$work/empty" \
  "$build/bench/filelist_bench" --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_color=false
