#!/usr/bin/env bash
# The most a crafted file costs the thumbnailer, in one run next to what real files cost: the CPU
# time (user + system) and the peak resident memory of one whole `quillbeck-thumbnailer -s SIZE
# IN OUT` process, for every crafted program file of the tests' writers (make_crafted_inputs:
# those of at most a mebibyte, and those of up to 16 MiB), at 128 pixels (the normal size) and at
# 1024 (the largest asked for); against a real small program file (the installer stub of Debian's
# nsis-common) and the 256-pixel PNG icon of the thumbnail samples (large-png.dll), both at 128.
# Each figure is the median of REPEATS runs for the time and the most of them for the memory.
# Prints one row per file and size, then the rows bench/all.sh gathers.
# Usage: bench/worst_case.sh [repeats, 5]
set -euo pipefail
cd "$(dirname "$0")/.."
repeats="${1:-5}"
# QB_BUILD names a build to measure as it is (bench/all.sh hands in the release build).
if [ -z "${QB_BUILD:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j2 --target quillbeck-thumbnailer make_thumbnail_samples make_crafted_inputs >/dev/null
fi
build="${QB_BUILD:-build/release}"
ours="$build/src/thumbnailer/quillbeck-thumbnailer"
installer=/usr/share/nsis/Stubs/zlib-x86-unicode
[ -f "$installer" ] || { echo "$installer (Debian package nsis-common) is needed" >&2; exit 1; }

work="$(mktemp -d /tmp/worst-case-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
"$build/tests/make_crafted_inputs" "$work/crafted" --large
"$build/tests/make_thumbnail_samples" "$work/samples" >/dev/null
cp "$installer" "$work/installer.exe"

# One run's CPU milliseconds and peak KiB, from the kernel's accounting of the finished child
# (to the microsecond; /usr/bin/time rounds to ten milliseconds), and its exit status. A small C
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

# "ms KiB exit" of one file at one size: the median time and the most memory of the repeats.
measure() {
  local file="$1" size="$2"
  for _ in $(seq 1 "$repeats"); do
    rm -f "$work/out.png"
    measure_one "$ours" -s "$size" "$file" "$work/out.png"
  done | sort -g | awk '{ t[NR] = $1; if ($2 > m) m = $2; e = $3 } END { print t[int((NR + 1) / 2)], m, e }'
}

printf '%-36s %6s %10s %10s %6s\n' "file" "size" "CPU ms" "peak KiB" "exit"
row() {
  local name="$1" file="$2" size="$3"
  local result ms kib status
  result="$(measure "$file" "$size")"
  read -r ms kib status <<<"$result"
  printf '%-36s %6s %10.2f %10d %6d\n' "$name" "$size" "$ms" "$kib" "$status"
  echo "$name $size $(stat -c %s "$file") $result" >>"$work/results"
}
row "real: installer stub" "$work/installer.exe" 128
row "real: 256-pixel PNG icon" "$work/samples/large-png.dll" 128
for file in "$work"/crafted/*.exe; do
  for size in 128 1024; do
    row "$(basename "$file")" "$file" "$size"
  done
done

awk -v mib=1048576 '
  $1 == "real:" && $2 == "installer" { real_ms = $(NF - 2); real_kib = $(NF - 1); next }
  $1 == "real:" { png_ms = $(NF - 2); png_kib = $(NF - 1); next }
  {
    ms = $(NF - 2); kib = $(NF - 1); bytes = $(NF - 3)
    if (bytes <= mib && ms > small_ms) { small_ms = ms; small_name = $1 " at " $2 }
    if (ms > any_ms) { any_ms = ms; any_name = $1 " at " $2 }
    if (kib > most_kib) { most_kib = kib; kib_name = $1 " at " $2 }
  }
  END {
    printf "\nMost CPU, a crafted file of at most 1 MiB: %.2f ms (%s), %.1f x the installer stub, %.1f x the PNG icon\n", small_ms, small_name, small_ms / real_ms, small_ms / png_ms
    printf "Most CPU, any crafted file: %.2f ms (%s)\n", any_ms, any_name
    printf "Most peak memory, any crafted file: %d KiB (%s); the installer stub %d KiB\n", most_kib, kib_name, real_kib
    printf "QB-RATIO\tmost CPU of a crafted program file of <= 1 MiB, thumbnail at 128 or 1024 (ms)\t%.2f\treal small program file (installer stub)\t%.2f\t%.2f\n", small_ms, real_ms, small_ms / real_ms
    printf "QB-RATIO\tmost CPU of a crafted program file of <= 1 MiB, thumbnail at 128 or 1024 (ms)\t%.2f\tthe 256-pixel PNG icon\t%.2f\t%.2f\n", small_ms, png_ms, small_ms / png_ms
    printf "QB-RATIO\tmost CPU of a crafted program file of <= 16 MiB, thumbnail (ms)\t%.2f\treal small program file (installer stub)\t%.2f\t%.2f\n", any_ms, real_ms, any_ms / real_ms
    printf "QB-RATIO\tmost peak memory of a crafted program file of <= 16 MiB, thumbnail (KiB)\t%d\treal small program file (installer stub)\t%d\t%.2f\n", most_kib, real_kib, most_kib / real_kib
  }' "$work/results"
