#!/usr/bin/env bash
# Thumbnails of a folder of program files, ours next to the icoutils pipeline that thumbnailers
# of old ran (`wrestool -x -t14 FILE | icotool -x -o FOLDER -`), in one run: each as the whole
# processes a file manager would start, one file after the other. The folder holds small program
# files (the thumbnail samples of the tests' writers and a real installer stub from nsis-common,
# copied COPIES times; see below for the two left out) and the large program file of the icon benchmark (resources 200 MB in).
# Prints files per second (median of REPEATS passes) and peak memory of each, and the ratios,
# with the thumbnailer linked against the shared libraries (as the Debian package builds it) too;
# then the time of a 1024-pixel thumbnail next to a 128-pixel one.
# Usage: bench/thumbnail_bench.sh [megabytes of the large file, 200] [copies, 34] [repeats, 3]
# (QB_THUMBNAIL_OUT: the folder the thumbnails are written into; see below)
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes="${1:-200}"
copies="${2:-34}"
repeats="${3:-3}"
# QB_BUILD names a build to measure as it is (bench/all.sh hands in the release build).
build="${QB_BUILD:-build/thumbnail-bench}"

for tool in wrestool icotool; do
  command -v "$tool" >/dev/null || { echo "$tool (Debian package icoutils) is needed" >&2; exit 1; }
done
if [ -z "${QB_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQB_BUILD_BENCH=ON -DQB_BUILD_TESTS=ON >/dev/null
  cmake --build "$build" --target quillbeck-thumbnailer make_thumbnail_samples icon_bench -j2 >/dev/null
fi
ours="$build/src/thumbnailer/quillbeck-thumbnailer"
# The thumbnailer as the Debian package builds it, beside the static one: against the shared
# libraries (QB_STATIC_THUMBNAILER=OFF), with the flags debian/rules gives it (dpkg-buildflags
# with every hardening feature, bound at once, and the two it adds), as dh configures CMake.
shared_build="$build-shared-thumbnailer"
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all \
  DEB_CXXFLAGS_MAINT_APPEND='-fstack-clash-protection -fcf-protection' dpkg-buildflags --export=sh)"
cmake -S . -B "$shared_build" -G Ninja -DCMAKE_BUILD_TYPE=None -DQB_STATIC_THUMBNAILER=OFF \
  -DQB_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$shared_build" --target quillbeck-thumbnailer -j2 >/dev/null
shared="$shared_build/src/thumbnailer/quillbeck-thumbnailer"
# Where the shared one's start goes: programs that do nothing, linked with the same flags, one
# library set more at each rung (the C library; the C++ runtime; the thumbnailer's libraries).
rungs="$shared_build/start-rungs"
mkdir -p "$rungs"
echo 'int main(void) { return 0; }' >"$rungs/nothing.c"
printf '#include <vector>\nint main(int count, char**) { return static_cast<int>(std::vector<int>(count).size()) - count; }\n' >"$rungs/nothing.cpp"
# shellcheck disable=SC2086 # the flags are words
{
  cc $CFLAGS $CPPFLAGS $LDFLAGS "$rungs/nothing.c" -o "$rungs/c"
  c++ $CXXFLAGS $CPPFLAGS $LDFLAGS "$rungs/nothing.cpp" -o "$rungs/c++"
  c++ $CXXFLAGS $CPPFLAGS $LDFLAGS "$rungs/nothing.cpp" -Wl,--no-as-needed -lpng16 -lz -lseccomp -o "$rungs/c++-libraries"
}

work="$(mktemp -d /tmp/thumbnail-bench-XXXXXX)"
# The thumbnails are written where GNOME's thumbnail factory has them written: into a /tmp held
# in memory (bubblewrap's tmpfs; here /dev/shm). Tumbler hands over an empty file instead. Both
# spare the thumbnailer what writing over a file of the same name again and again on a disk's
# ext4 costs: after a file that held data is truncated, ext4 writes it out when it is closed.
# The small files are also timed that way, on /tmp's disk, for every writer but /bin/true.
# QB_THUMBNAIL_OUT names another folder than /dev/shm for the first.
memory="$(mktemp -d "${QB_THUMBNAIL_OUT:-/dev/shm}/thumbnail-bench-XXXXXX")"
disk="$work/out"
out="$memory"
trap 'rm -rf "$work" "$memory"' EXIT
"$build/tests/make_thumbnail_samples" "$work/samples"
cp /usr/share/nsis/Stubs/zlib-x86-unicode "$work/samples/installer.exe"
mkdir -p "$work/small" "$disk"
for i in $(seq 1 "$copies"); do
  for sample in "$work"/samples/*.exe "$work"/samples/*.dll; do
    # Only files both make something of are timed: icoutils 0.32 stops with "premature end" on
    # the 256-pixel PNG icon of large-png.dll, and no-icon.dll has no icon at all.
    case "$(basename "$sample")" in no-icon.dll | large-png.dll) continue ;; esac
    cp "$sample" "$work/small/$i-$(basename "$sample")"
  done
done
QB_BENCH_MEGABYTES="$megabytes" "$build/bench/icon_bench" --make-program-file "$work/large.exe"
small_count="$(ls "$work/small" | wc -l)"
echo "Folder: $small_count small program files ($(du -sh "$work/small" | cut -f1)), one large of $(stat -c %s "$work/large.exe") bytes; $(nproc) cores"

ours_one() { "$ours" -s 128 "$1" "$out/thumbnail.png"; }
shared_one() { "$shared" -s 128 "$1" "$out/thumbnail.png"; }
pipeline_one() { wrestool -x -t14 "$1" | icotool -x -o "$out" -; }
# A program that does nothing, started the same way: no thumbnailer started once per file can
# be faster, so the pipeline's time over this one is the most any of them can reach against it.
nothing_one() { /bin/true "$1"; }
c_one() { "$rungs/c" "$1"; }
cxx_one() { "$rungs/c++" "$1"; }
cxx_libraries_one() { "$rungs/c++-libraries" "$1"; }

# Both must make something of every file before anything is timed.
for file in "$work"/small/* "$work/large.exe"; do
  ours_one "$file" || { echo "ours failed on $file" >&2; exit 1; }
  pipeline_one "$file" 2>/dev/null || { echo "the pipeline failed on $file" >&2; exit 1; }
done

# Seconds for one pass of `$1` over the files that follow.
pass() {
  local run="$1"; shift
  local start end
  start="$(date +%s.%N)"
  for file in "$@"; do "$run" "$file" 2>/dev/null; done
  end="$(date +%s.%N)"
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
passes() {
  local run="$1"; shift
  for _ in $(seq 1 "$repeats"); do pass "$run" "$@"; done | median
}

small_files=("$work"/small/*)
ours_small="$(passes ours_one "${small_files[@]}")"
pipeline_small="$(passes pipeline_one "${small_files[@]}")"
nothing_small="$(passes nothing_one "${small_files[@]}")"
shared_small="$(passes shared_one "${small_files[@]}")"
c_small="$(passes c_one "${small_files[@]}")"
cxx_small="$(passes cxx_one "${small_files[@]}")"
cxx_libraries_small="$(passes cxx_libraries_one "${small_files[@]}")"
out="$disk"
ours_small_disk="$(passes ours_one "${small_files[@]}")"
pipeline_small_disk="$(passes pipeline_one "${small_files[@]}")"
out="$memory"
ours_large="$(passes ours_one "$work/large.exe")"
pipeline_large="$(passes pipeline_one "$work/large.exe")"

# The largest thumbnail file managers ask for (GNOME Files at 3x, Thunar's preview pane) next to
# the normal one, of a 32-pixel icon: 32 times enlarged against 4 times. Whole processes again,
# each pass making the same thumbnail 30 times.
thumbnail_at() { "$ours" -s "$1" "$work/samples/sixteen-bit.exe" "$out/sized.png"; }
thirty_at() { for _ in $(seq 1 30); do thumbnail_at "$1"; done; }
ours_1024="$(passes thirty_at 1024)"
ours_128="$(passes thirty_at 128)"

# Peak resident memory in KiB of a whole run on one file; for the pipeline, both of its
# processes, which run at the same time.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1; }
peak_ours() { peak "$ours" -s 128 "$1" "$out/thumbnail.png"; }
peak_pipeline() {
  local extractor converter
  extractor="$(/usr/bin/time -o "$work/extractor.kib" -f %M wrestool -x -t14 "$1" >"$work/group.ico" 2>/dev/null
    cat "$work/extractor.kib")"
  converter="$(peak icotool -x -o "$out" "$work/group.ico")"
  echo $((extractor + converter))
}
installer="$work/samples/installer.exe"

awk -v n="$small_count" -v os="$ours_small" -v ps="$pipeline_small" -v ns="$nothing_small" -v ss="$shared_small" \
    -v osd="$ours_small_disk" -v psd="$pipeline_small_disk" \
    -v ol="$ours_large" -v pl="$pipeline_large" -v o1024="$ours_1024" -v o128="$ours_128" \
    -v oms="$(peak_ours "$installer")" -v pms="$(peak_pipeline "$installer")" \
    -v oml="$(peak_ours "$work/large.exe")" -v pml="$(peak_pipeline "$work/large.exe")" '
BEGIN {
  printf "\nFiles per second (median of passes, whole processes, one file after the other):\n"
  printf "  %-44s %10.1f\n", "ours, small files", n / os
  printf "  %-44s %10.1f\n", "icoutils pipeline, small files", n / ps
  printf "  %-44s %10.1f\n", "/bin/true, started the same way", n / ns
  printf "  %-44s %10.1f\n", "ours linked shared, as the Debian package has it", n / ss
  printf "  %-44s %10.1f\n", "ours, small files, written on disk (/tmp)", n / osd
  printf "  %-44s %10.1f\n", "icoutils pipeline, the same", n / psd
  printf "  %-44s %10.1f\n", "ours, the large file", 1 / ol
  printf "  %-44s %10.1f\n", "icoutils pipeline, the large file", 1 / pl
  printf "  %-44s %10.1f\n", "ours, the whole folder", (n + 1) / (os + ol)
  printf "  %-44s %10.1f\n", "icoutils pipeline, the whole folder", (n + 1) / (ps + pl)
  printf "\nPeak memory (KiB; the pipeline: both processes added):\n"
  printf "  %-44s %10d\n", "ours, the installer stub", oms
  printf "  %-44s %10d\n", "icoutils pipeline, the installer stub", pms
  printf "  %-44s %10d\n", "ours, the large file", oml
  printf "  %-44s %10d\n", "icoutils pipeline, the large file", pml
  printf "\nRatios, ours against the icoutils pipeline:\n"
  printf "  %-44s %10.2f\n", "files per second, small files", ps / os
  printf "  %-44s %10.2f\n", "  the most a program started per file reaches", ps / ns
  printf "  %-44s %10.2f\n", "files per second, the large file", pl / ol
  printf "  %-44s %10.2f\n", "files per second, the whole folder", (ps + pl) / (os + ol)
  printf "  %-44s %10.3f\n", "peak memory, the large file (ours / theirs)", oml / pml
  printf "  %-44s %10.3f\n", "peak memory, the installer (ours / theirs)", oms / pms
  printf "\nA 32-pixel icon at 1024 pixels against 128 (ms a thumbnail, whole processes):\n"
  printf "  %-44s %10.2f\n", "1024 pixels", o1024 / 30 * 1000
  printf "  %-44s %10.2f\n", "128 pixels", o128 / 30 * 1000
  printf "QB-RATIO\tthumbnails of small program files (files/s)\t%.1f\ticoutils pipeline\t%.1f\t%.2f\n", n / os, n / ps, ps / os
  printf "QB-RATIO\tthumbnails of small program files (files/s)\t%.1f\t/bin/true started the same way\t%.1f\t%.2f\n", n / os, n / ns, ns / os
  printf "QB-RATIO\tthumbnails of small program files, written on disk (/tmp) (files/s)\t%.1f\ticoutils pipeline, the same\t%.1f\t%.2f\n", n / osd, n / psd, psd / osd
  printf "QB-RATIO\tthumbnails of small program files, written on disk (/tmp) (files/s)\t%.1f\t/bin/true started the same way\t%.1f\t%.2f\n", n / osd, n / ns, ns / osd
  printf "QB-RATIO\tthumbnails of small program files, linked shared as the Debian package (files/s)\t%.1f\tthe static one\t%.1f\t%.2f\n", n / ss, n / os, os / ss
  printf "QB-RATIO\tthumbnails of small program files, linked shared as the Debian package (files/s)\t%.1f\t/bin/true started the same way\t%.1f\t%.2f\n", n / ss, n / ns, ns / ss
  printf "QB-RATIO\tstarting /bin/true per small file, the floor (files/s)\t%.1f\ticoutils pipeline\t%.1f\t%.2f\n", n / ns, n / ps, ps / ns
  printf "QB-RATIO\tthumbnail of a small program file, peak memory (KiB)\t%d\ticoutils pipeline\t%d\t%.3f\n", oms, pms, oms / pms
  printf "QB-RATIO\tthumbnail of a 200 MB program file (files/s)\t%.1f\ticoutils pipeline\t%.1f\t%.2f\n", 1 / ol, 1 / pl, pl / ol
  printf "QB-RATIO\tthumbnail of a 200 MB program file, peak memory (KiB)\t%d\ticoutils pipeline\t%d\t%.3f\n", oml, pml, oml / pml
  printf "QB-RATIO\t1024-pixel thumbnail of a 32-pixel icon, whole process (ms)\t%.2f\tthe 128-pixel one\t%.2f\t%.2f\n", o1024 / 30 * 1000, o128 / 30 * 1000, o1024 / o128
}'

# Each rung of the shared start: its rate against /bin/true's, the dynamic loader's relocations
# at start and the page faults of one run.
relocations() { LD_DEBUG=statistics "$@" 2>&1 >/dev/null | awk '/ number of relocations:/ { print $NF; exit }'; }
faults() { /usr/bin/time -f %R "$@" 2>&1 >/dev/null | tail -n1; }
echo
echo "Where the start of the shared thumbnailer goes (files/s; against /bin/true; relocations; page faults):"
rung() { # rung NAME SECONDS COMMAND...
  local name="$1" seconds="$2"
  shift 2
  awk -v name="$name" -v n="$small_count" -v s="$seconds" -v ns="$nothing_small" \
    -v r="$(relocations "$@")" -v f="$(faults "$@")" \
    'BEGIN { printf "  %-52s %8.1f %6.2f x %6d %6d\n", name, n / s, ns / s, r, f
             printf "QB-RATIO\tstart of %s, once per small file (runs/s)\t%.1f\t/bin/true started the same way\t%.1f\t%.2f\n", name, n / s, n / ns, ns / s > "/dev/stderr" }' 2>>"$work/rungs"
}
installer_input="$work/samples/installer.exe"
rung "/bin/true" "$nothing_small" /bin/true "$installer_input"
rung "a C program doing nothing, linked as Debian links" "$c_small" "$rungs/c" "$installer_input"
rung "a C++ program doing nothing, linked the same way" "$cxx_small" "$rungs/c++" "$installer_input"
rung "that C++ program with libpng, zlib and libseccomp" "$cxx_libraries_small" "$rungs/c++-libraries" "$installer_input"
rung "the thumbnailer, linked as the Debian package" "$shared_small" "$shared" -s 128 "$installer_input" "$out/thumbnail.png"
rung "the thumbnailer, static" "$ours_small" "$ours" -s 128 "$installer_input" "$out/thumbnail.png"
grep -v 'start of /bin/true\|start of the thumbnailer' "$work/rungs" || true
