#!/usr/bin/env bash
# The most a crafted file costs the thumbnailer and the extractor, in one run next to what real
# files cost: the CPU time (user + system) and the peak resident memory of one whole process, for
# every crafted file of the tests' writers (make_crafted_inputs: those of at most a mebibyte, and
# those of up to 16 MiB). The thumbnailer (`quillbeck-thumbnailer -s SIZE IN OUT`) takes every
# crafted program file at 128 pixels (the normal size) and at 1024 (the largest asked for); the
# extractor takes every crafted file, program file or icon file, for its listing (`--list IN`)
# and for the PNG of its largest image (`--png IN OUT`). Against them: a real small program file
# (the installer stub of Debian's nsis-common) for both, and the 256-pixel PNG icon of the
# thumbnail samples (large-png.dll) for the thumbnailer, at 128.
# Each figure is the median of REPEATS runs for the time and the most of them for the memory.
# Prints one row per file and piece of work, then the rows bench/all.sh gathers.
# Usage: bench/worst_case.sh [repeats, 5]
set -euo pipefail
cd "$(dirname "$0")/.."
repeats="${1:-5}"
# QB_BUILD names a build to measure as it is (bench/all.sh hands in the release build).
if [ -z "${QB_BUILD:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j2 --target quillbeck-thumbnailer quillbeck-extract make_thumbnail_samples \
    make_crafted_inputs >/dev/null
fi
build="${QB_BUILD:-build/release}"
thumbnailer="$build/src/thumbnailer/quillbeck-thumbnailer"
extractor="$build/src/extractor/quillbeck-extract"
installer=/usr/share/nsis/Stubs/zlib-x86-unicode
[ -f "$installer" ] || { echo "$installer (Debian package nsis-common) is needed" >&2; exit 1; }

work="$(mktemp -d /tmp/worst-case-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
"$build/tests/make_crafted_inputs" "$work/crafted" --large
"$build/tests/make_thumbnail_samples" "$work/samples" >/dev/null
cp "$installer" "$work/installer.exe"

# One run's CPU milliseconds and peak KiB, from the kernel's accounting of the finished child
# (to the microsecond; /usr/bin/time rounds to ten milliseconds), and its exit status; what it
# writes to its standard output and error is dropped. A small C
# program starts it: the peak memory the kernel keeps for a process counts what it held before
# it started the program, so the starter must hold next to nothing.
cat >"$work/measure.c" <<'EOF'
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
extern char** environ;
int main(int argc, char** argv) {
    (void)argc;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child;
    if (posix_spawn(&child, argv[1], &actions, NULL, argv + 1, environ) != 0) {
        return 127;
    }
    int status = 0;
    struct rusage usage;
    wait4(child, &status, 0, &usage);
    printf("%.3f %ld %d\n",
           (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3,
           usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
EOF
cc -O2 -o "$work/measure" "$work/measure.c"
measure_one() { "$work/measure" "$@"; }

# "ms KiB exit" of one command: the median time and the most memory of the repeats.
measure() {
  for _ in $(seq 1 "$repeats"); do
    rm -f "$work/out.png"
    measure_one "$@"
  done | sort -g | awk '{ t[NR] = $1; if ($2 > m) m = $2; e = $3 } END { print t[int((NR + 1) / 2)], m, e }'
}

printf '%-40s %-15s %10s %10s %6s\n' "file" "work" "CPU ms" "peak KiB" "exit"
# row <results> <name> <file> <work> <command...>
row() {
  local results="$1" name="$2" file="$3" what="$4"
  shift 4
  local result ms kib status
  result="$(measure "$@")"
  read -r ms kib status <<<"$result"
  printf '%-40s %-15s %10.2f %10d %6d\n' "$name" "$what" "$ms" "$kib" "$status"
  echo "$name ${what// /-} $(stat -c %s "$file") $result" >>"$work/$results"
}
thumbnail() { row thumbnails "$1" "$2" "thumbnail $3" "$thumbnailer" -s "$3" "$2" "$work/out.png"; }
listing() { row extractions "$1" "$2" "list" "$extractor" --list "$2"; }
largest_png() { row extractions "$1" "$2" "png" "$extractor" --png "$2" "$work/out.png"; }

thumbnail "real: installer stub" "$work/installer.exe" 128
thumbnail "real: 256-pixel PNG icon" "$work/samples/large-png.dll" 128
listing "real: installer stub" "$work/installer.exe"
largest_png "real: installer stub" "$work/installer.exe"
for file in "$work"/crafted/*; do
  name="$(basename "$file")"
  if [[ "$file" == *.exe ]]; then
    for size in 128 1024; do
      thumbnail "$name" "$file" "$size"
    done
  fi
  listing "$name" "$file"
  largest_png "$name" "$file"
done

# summary <results> <what the crafted files were asked> <what the real files were asked>
summary() {
  awk -v mib=1048576 -v work="$2" '
  $1 == "real:" && $2 == "installer" { real_ms = $(NF - 2); real_kib = $(NF - 1); next }
  $1 == "real:" { png_ms = $(NF - 2); png_kib = $(NF - 1); next }
  {
    ms = $(NF - 2); kib = $(NF - 1); bytes = $(NF - 3)
    if (bytes <= mib && ms > small_ms) { small_ms = ms; small_name = $1 " " $2 }
    if (ms > any_ms) { any_ms = ms; any_name = $1 " " $2 }
    if (kib > most_kib) { most_kib = kib; kib_name = $1 " " $2 }
  }
  END {
    printf "\n%s:\n", work
    printf "Most CPU, a crafted file of at most 1 MiB: %.2f ms (%s), %.1f x the installer stub", small_ms, small_name, small_ms / real_ms
    if (png_ms > 0) printf ", %.1f x the PNG icon", small_ms / png_ms
    printf "\nMost CPU, any crafted file: %.2f ms (%s), %.1f x the installer stub\n", any_ms, any_name, any_ms / real_ms
    printf "Most peak memory, any crafted file: %d KiB (%s); the installer stub %d KiB\n", most_kib, kib_name, real_kib
    printf "QB-RATIO\tmost CPU of a crafted file of <= 1 MiB, %s (ms)\t%.2f\treal small program file (installer stub)\t%.2f\t%.2f\n", work, small_ms, real_ms, small_ms / real_ms
    if (png_ms > 0) printf "QB-RATIO\tmost CPU of a crafted file of <= 1 MiB, %s (ms)\t%.2f\tthe 256-pixel PNG icon\t%.2f\t%.2f\n", work, small_ms, png_ms, small_ms / png_ms
    printf "QB-RATIO\tmost CPU of a crafted file of <= 16 MiB, %s (ms)\t%.2f\treal small program file (installer stub)\t%.2f\t%.2f\n", work, any_ms, real_ms, any_ms / real_ms
    printf "QB-RATIO\tmost peak memory of a crafted file of <= 16 MiB, %s (KiB)\t%d\treal small program file (installer stub)\t%d\t%.2f\n", work, most_kib, real_kib, most_kib / real_kib
  }' "$work/$1"
}
summary thumbnails "thumbnailer, a program file at 128 or 1024"
summary extractions "extractor, the listing or the largest image's PNG"
