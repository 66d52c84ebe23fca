#!/usr/bin/env bash
# Icon acquisition next to its peers in one run: decoding a 16/32/48 icon file next to Qt's ICO
# reader, and taking the first icon of a large program file (resources at its end) next to
# `wrestool -x -t14` from icoutils; then the peak memory of each as a whole process. Prints the
# ratios. Usage: bench/icon_bench.sh [megabytes of the large program file, 200 by default]
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes="${1:-200}"
build="${QB_BUILD:-build/release}"  # QB_BUILD names a build to use as it is

command -v wrestool >/dev/null || { echo "wrestool (Debian package icoutils) is needed" >&2; exit 1; }
if [ -z "${QB_BUILD:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build "$build" --target icon_bench -j2 >/dev/null
fi
bench="$build/bench/icon_bench"

work="$(mktemp -d /tmp/icon-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
QB_BENCH_MEGABYTES="$megabytes" "$bench" --make-program-file "$work/large.exe"
QB_BENCH_MEGABYTES=0 "$bench" --make-program-file "$work/small.exe"
echo "Program files: large $(stat -c %s "$work/large.exe") bytes, small $(stat -c %s "$work/small.exe") bytes; $(nproc) cores"
# Both readers check that they find the icon before anything is timed.
wrestool -x -t14 "$work/large.exe" | icotool -l - >/dev/null
"$bench" --extract-once "$work/large.exe"

QB_BENCH_LARGE_PROGRAM="$work/large.exe" QB_BENCH_SMALL_PROGRAM="$work/small.exe" \
  "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

# Peak resident memory of whole runs, in KiB: the best of three runs each.
peak() {
  local best=""
  for _ in 1 2 3; do
    local kib
    kib="$(/usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n1)"
    if [ -z "$best" ] || [ "$kib" -lt "$best" ]; then best="$kib"; fi
  done
  echo "$best"
}
idle="$(peak "$bench" --idle)"
ours_large="$(peak "$bench" --extract-once "$work/large.exe")"
ours_small="$(peak "$bench" --extract-once "$work/small.exe")"
wrestool_large="$(peak wrestool -x -t14 "$work/large.exe")"
wrestool_small="$(peak wrestool -x -t14 "$work/small.exe")"
ours_decode="$(peak "$bench" --decode-once)"
qt_decode="$(peak "$bench" --qt-decode-once)"

echo
echo "Peak memory (KiB, whole process; ours carries Qt's libraries, shown by the idle run):"
printf '  %-40s %8s\n' "ours, idle (Qt loaded, nothing read)" "$idle" \
  "ours, first icon of the large file" "$ours_large" "ours, first icon of the small file" "$ours_small" \
  "wrestool -x -t14, large file" "$wrestool_large" "wrestool -x -t14, small file" "$wrestool_small" \
  "ours, decode the icon file" "$ours_decode" "Qt's ICO reader, decode the icon file" "$qt_decode"
awk -v idle="$idle" -v ol="$ours_large" -v os="$ours_small" -v wl="$wrestool_large" -v od="$ours_decode" -v qd="$qt_decode" '
function above(value) { return value - idle > 64 ? sprintf("%d KiB", value - idle) : "within 64 KiB (noise)" }
BEGIN {
  printf "  %-40s %s\n", "ours above idle, large file", above(ol)
  printf "  %-40s %s\n", "ours above idle, small file", above(os)
  printf "  %-40s %8.2f\n", "wrestool / ours (whole, large file)", wl / ol
  printf "  %-40s %8.2f\n", "Qt decode / ours decode (whole)", qd / od
}'
