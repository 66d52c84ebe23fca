#!/usr/bin/env bash
# The extractor next to its peers, each as the whole process a script starts, in one run: the
# first icon group of a small program file (a real installer stub from nsis-common) and of the
# large program file of the icon benchmark (resources 200 MB in) written as an icon file, by
# quillbeck-extract, by icoextract, and by the icoutils pipeline
# (`wrestool -x -t14 FILE | icotool -x -o FOLDER -`). Prints the median time of REPEATS passes
# (each pass RUNS runs on the small file and a quarter as many on the large one, which every tool
# reads from the page cache after the first run) and the peak memory of each, and the ratios as
# QB-RATIO rows for bench/all.sh.
# Then cursors, with wrestool as the peer, on the 28 cursor groups of Wine's user32.dll (taken out
# of the libwine package, scripts/lib/common.sh): listing them (`--list` against
# `wrestool -l -t12`), writing the first as a cursor file (`--cursor 0` against
# `wrestool -x -t12 -n 32512`), and writing all of them (`--list`, then `--cursor N` for each,
# against one `wrestool -x -t12 -o FOLDER`). Those rows are left out where the library cannot be
# had.
# Usage: bench/extract_bench.sh [megabytes of the large file, 200] [runs, 20] [repeats, 5]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/common.sh
megabytes="${1:-200}"
runs="${2:-20}"
repeats="${3:-5}"
# The pipeline takes most of a second on the large file: a quarter as many runs there.
large_runs=$(((runs + 3) / 4))
# QB_BUILD names a build to measure as it is (bench/all.sh hands in the release build).
build="${QB_BUILD:-build/extract-bench}"

for tool in icoextract wrestool icotool; do
  command -v "$tool" >/dev/null || { echo "$tool (Debian packages icoextract, icoutils) is needed" >&2; exit 1; }
done
if [ -z "${QB_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQB_BUILD_BENCH=ON -DQB_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target quillbeck-extract icon_bench -j2 >/dev/null
fi
ours="$build/src/extractor/quillbeck-extract"

work="$(mktemp -d /tmp/extract-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
small="$work/installer.exe"
large="$work/large.exe"
cp /usr/share/nsis/Stubs/zlib-x86-unicode "$small"
QB_BENCH_MEGABYTES="$megabytes" "$build/bench/icon_bench" --make-program-file "$large"
mkdir -p "$work/icotool" "$work/ours-cursors" "$work/wrestool-cursors"
echo "Small file: $(stat -c %s "$small") bytes; large: $(stat -c %s "$large") bytes; $(nproc) cores"
user32="$(qb_wine_user32)" || { user32=""; echo "Wine's user32.dll cannot be had: no cursor rows" >&2; }

ours_one() { "$ours" "$1" "$work/ours.ico"; }
icoextract_one() { icoextract "$1" "$work/icoextract.ico"; }
pipeline_one() { wrestool -x -t14 "$1" | icotool -x -o "$work/icotool" -; }

# All three must make something of both files before anything is timed, and ours must be
# icoextract's file.
for file in "$small" "$large"; do
  ours_one "$file" && icoextract_one "$file" 2>/dev/null && pipeline_one "$file" 2>/dev/null ||
    { echo "a run failed on $file" >&2; exit 1; }
  cmp -s "$work/ours.ico" "$work/icoextract.ico" || { echo "ours differs from icoextract's on $file" >&2; exit 1; }
done

# Cursors: the first group of user32.dll is its arrow, numbered 32512.
ours_cursor_list() { "$ours" --list "$1" >/dev/null; }
wrestool_cursor_list() { wrestool -l -t12 "$1" >/dev/null; }
ours_cursor_one() { "$ours" --cursor 0 "$1" "$work/ours.cur"; }
wrestool_cursor_one() { wrestool -x -t12 -n 32512 "$1" >"$work/wrestool.cur"; }
ours_cursor_all() {
  local groups n
  groups="$("$ours" --list "$1" | grep -c '^cursor ')"
  for ((n = 0; n < groups; n++)); do "$ours" --cursor "$n" "$1" "$work/ours-cursors/$n.cur"; done
}
wrestool_cursor_all() { wrestool -x -t12 -o "$work/wrestool-cursors" "$1"; }
if [ -n "$user32" ]; then
  for run in ours_cursor_list wrestool_cursor_list ours_cursor_one wrestool_cursor_one ours_cursor_all \
    wrestool_cursor_all; do
    "$run" "$user32" 2>/dev/null || { echo "$run failed on $user32" >&2; exit 1; }
  done
  [ "$(ls "$work/ours-cursors" | wc -l)" -eq 28 ] && [ "$(ls "$work/wrestool-cursors" | wc -l)" -eq 28 ] ||
    { echo "not 28 cursor groups written from $user32 by each" >&2; exit 1; }
fi

# Seconds a run of `$1` on `$2` takes in a pass of `$3` runs. The clock is bash's own and the loop
# counts itself: a `date` or a `seq` started inside the timed part would add a process start to
# each pass, as much as a whole run of ours.
pass() {
  local run="$1" file="$2" times="$3" start end i
  start="$EPOCHREALTIME"
  for ((i = 0; i < times; i++)); do "$run" "$file" 2>/dev/null; done
  end="$EPOCHREALTIME"
  echo "($end - $start) / $times" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Interleaved, so that all three meet the same load.
declare -A times
for _ in $(seq 1 "$repeats"); do
  for tool in ours icoextract pipeline; do
    times[$tool-small]+="$(pass "${tool}_one" "$small" "$runs") "
    times[$tool-large]+="$(pass "${tool}_one" "$large" "$large_runs") "
  done
  if [ -n "$user32" ]; then
    for tool in ours wrestool; do
      times[$tool-cursor-list]+="$(pass "${tool}_cursor_list" "$user32" "$runs") "
      times[$tool-cursor-one]+="$(pass "${tool}_cursor_one" "$user32" "$runs") "
      times[$tool-cursor-all]+="$(pass "${tool}_cursor_all" "$user32" "$large_runs") "
    done
  fi
done
median_of() { tr ' ' '\n' <<<"${times[$1]}" | grep . | median; }

# Peak resident memory in KiB of a whole run; for the pipeline, both of its processes added.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1; }
peak_pipeline() {
  local extractor converter
  extractor="$(/usr/bin/time -o "$work/extractor.kib" -f %M wrestool -x -t14 "$1" >"$work/group.ico" 2>/dev/null
    cat "$work/extractor.kib")"
  converter="$(peak icotool -x -o "$work/icotool" "$work/group.ico")"
  echo $((extractor + converter))
}

awk -v os="$(median_of ours-small)" -v is="$(median_of icoextract-small)" -v ps="$(median_of pipeline-small)" \
    -v ol="$(median_of ours-large)" -v il="$(median_of icoextract-large)" -v pl="$(median_of pipeline-large)" \
    -v oms="$(peak "$ours" "$small" "$work/ours.ico")" -v ims="$(peak icoextract "$small" "$work/icoextract.ico")" \
    -v pms="$(peak_pipeline "$small")" \
    -v oml="$(peak "$ours" "$large" "$work/ours.ico")" -v iml="$(peak icoextract "$large" "$work/icoextract.ico")" \
    -v pml="$(peak_pipeline "$large")" '
BEGIN {
  printf "\nTime of a whole run, ms (median of passes):\n"
  printf "  %-36s %10s %10s\n", "", "small", "200 MB"
  printf "  %-36s %10.2f %10.2f\n", "quillbeck-extract", os * 1000, ol * 1000
  printf "  %-36s %10.2f %10.2f\n", "icoextract", is * 1000, il * 1000
  printf "  %-36s %10.2f %10.2f\n", "wrestool | icotool", ps * 1000, pl * 1000
  printf "\nPeak memory, KiB (the pipeline: both processes added):\n"
  printf "  %-36s %10d %10d\n", "quillbeck-extract", oms, oml
  printf "  %-36s %10d %10d\n", "icoextract", ims, iml
  printf "  %-36s %10d %10d\n", "wrestool | icotool", pms, pml
  printf "QB-RATIO\ticon group of a small program file, whole process (ms)\t%.2f\ticoextract\t%.2f\t%.3f\n", os * 1000, is * 1000, os / is
  printf "QB-RATIO\ticon group of a small program file, peak memory (KiB)\t%d\ticoextract\t%d\t%.3f\n", oms, ims, oms / ims
  printf "QB-RATIO\ticon group of a 200 MB program file, whole process (ms)\t%.2f\ticoextract\t%.2f\t%.3f\n", ol * 1000, il * 1000, ol / il
  printf "QB-RATIO\ticon group of a 200 MB program file, peak memory (KiB)\t%d\ticoextract\t%d\t%.3f\n", oml, iml, oml / iml
  printf "QB-RATIO\ticon group of a 200 MB program file, whole process (ms)\t%.2f\twrestool -x -t14 | icotool -x\t%.2f\t%.3f\n", ol * 1000, pl * 1000, ol / pl
  printf "QB-RATIO\ticon group of a 200 MB program file, peak memory (KiB)\t%d\twrestool -x -t14 | icotool -x\t%d\t%.3f\n", oml, pml, oml / pml
}'

if [ -n "$user32" ]; then
  awk -v ol="$(median_of ours-cursor-list)" -v wl="$(median_of wrestool-cursor-list)" \
      -v oo="$(median_of ours-cursor-one)" -v wo="$(median_of wrestool-cursor-one)" \
      -v oa="$(median_of ours-cursor-all)" -v wa="$(median_of wrestool-cursor-all)" '
BEGIN {
  printf "\nCursors of Wine'"'"'s user32.dll (28 groups), ms (median of passes):\n"
  printf "  %-36s %10s %10s %10s\n", "", "list", "one", "all"
  printf "  %-36s %10.2f %10.2f %10.2f\n", "quillbeck-extract", ol * 1000, oo * 1000, oa * 1000
  printf "  %-36s %10.2f %10.2f %10.2f\n", "wrestool", wl * 1000, wo * 1000, wa * 1000
  printf "QB-RATIO\tcursor groups of user32.dll listed, whole process (ms)\t%.2f\twrestool -l -t12\t%.2f\t%.3f\n", ol * 1000, wl * 1000, ol / wl
  printf "QB-RATIO\tone cursor group of user32.dll as a cursor file, whole process (ms)\t%.2f\twrestool -x -t12 -n 32512\t%.2f\t%.3f\n", oo * 1000, wo * 1000, oo / wo
  printf "QB-RATIO\tall 28 cursor groups of user32.dll (--list, then --cursor for each), ms\t%.2f\twrestool -x -t12 -o\t%.2f\t%.3f\n", oa * 1000, wa * 1000, oa / wa
}'
fi
