#!/usr/bin/env bash
# Start-up time to a shown window under Xvfb: the program next to a bare Qt window (built by
# this script from bench/bare_window.cpp), both measured in the same run, alternately.
#
#   bench/startup.sh [runs]        (default 10 runs of each, after one warm-up run of each)
#
# QB_PROGRAM names the program to measure; without it the release build is made and used.
# Each run starts the program in an empty directory (the browsing controls list the current
# directory) and stops it once its window is mapped. One xev client watches the display for
# the map: `xdotool search --sync` polls only twice a second, too coarse for this, and polling
# with many short-lived xdotool clients made the programs' own connections fail now and then.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/common.sh

runs="${1:-10}"
work="build/bench-startup"
mkdir -p "$work"

if [ -z "${QB_PROGRAM:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target quillbeck >/dev/null
  QB_PROGRAM="$PWD/build/release/src/app/quillbeck"
fi
# shellcheck disable=SC2046
g++ -O2 -std=c++20 -fPIC bench/bare_window.cpp $(pkg-config --cflags --libs Qt6Widgets) -o "$work/bare_window"
bare="$PWD/$work/bare_window"

empty_dir="$(mktemp -d)"
log="$work/last_run.log"
qb_start_xvfb 96
# On a loaded machine the display can take a while to accept clients.
for _ in $(seq 1 300); do
  if xdpyinfo >/dev/null 2>&1; then break; fi
  sleep 0.1
done

coproc XEV { exec stdbuf -oL xev -root -event substructure; }
trap 'kill "$XEV_PID" 2>/dev/null || true; qb_stop_xvfb; rm -rf "$empty_dir"' EXIT

# Waits (at most 30 s between events) for the next top-level window, not override-redirect,
# to be mapped.
wait_for_map() {
  local line
  while IFS= read -r -t 30 line <&"${XEV[0]}"; do
    if [[ "$line" == MapNotify* ]]; then
      IFS= read -r -t 30 line <&"${XEV[0]}"
      if [[ "$line" == *"override NO"* ]]; then
        return 0
      fi
    fi
  done
  return 1
}

# Prints the microseconds from starting the command to its window being mapped, having made
# sure that the window mapped is the one with the title given.
time_to_window() {
  local title="$1"
  shift
  local start end pid
  start=$(date +%s%N)
  (cd "$empty_dir" && exec "$@") >"$log" 2>&1 &
  pid=$!
  wait_for_map
  end=$(date +%s%N)
  if ! xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1; then
    echo "$1 did not show its window \"$title\":" >&2
    tail -n 5 "$log" >&2
    return 1
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo $(((end - start) / 1000))
}

time_to_window "Quillbeck Ver 1.0" "$QB_PROGRAM" >/dev/null
time_to_window "bare window" "$bare" >/dev/null

program_times=()
bare_times=()
for _ in $(seq 1 "$runs"); do
  program_times+=("$(time_to_window "Quillbeck Ver 1.0" "$QB_PROGRAM")")
  bare_times+=("$(time_to_window "bare window" "$bare")")
done

summary() {
  printf '%s\n' "$@" | sort -n | awk '
    { t[NR] = $1; sum += $1 }
    END {
      median = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
      printf "%.1f %.1f %.1f %.1f\n", median / 1000, sum / NR / 1000, t[1] / 1000, t[NR] / 1000
    }'
}
read -r p_median p_mean p_min p_max <<<"$(summary "${program_times[@]}")"
read -r b_median b_mean b_min b_max <<<"$(summary "${bare_times[@]}")"

echo "Start-up to a shown window under Xvfb, ${runs} runs each (ms):"
printf '  %-12s median %7.1f  mean %7.1f  min %7.1f  max %7.1f\n' quillbeck "$p_median" "$p_mean" "$p_min" "$p_max"
printf '  %-12s median %7.1f  mean %7.1f  min %7.1f  max %7.1f\n' "bare window" "$b_median" "$b_mean" "$b_min" "$b_max"
awk -v p="$p_median" -v b="$b_median" 'BEGIN { printf "  ratio (median): quillbeck / bare window = %.2f\n", p / b }'
awk -v p="$p_median" -v b="$b_median" -v runs="$runs" \
  'BEGIN { printf "QB-RATIO\tstart-up to a shown window, median of %d (ms)\t%.1f\tbare Qt window\t%.1f\t%.2f\n", runs, p, b, p / b }'
