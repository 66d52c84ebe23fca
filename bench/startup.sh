#!/usr/bin/env bash
# Start-up time to a shown window under Xvfb: the program next to two peers built by this script,
# all measured in the same run, alternately:
#   - a bare Qt window of the same size (bench/bare_window.cpp), which shows no text;
#   - the same window with one label (bench/label_window.cpp), the least a Qt window with text
#     costs: it reads the fonts and starts Qt's accessibility support before it is shown.
#
#   bench/startup.sh [runs]        (default 10 runs of each, after one warm-up run of each)
#
# The programs are measured twice: without a session bus, as under a bare X server (Qt's
# accessibility support then starts a bus of its own through dbus-launch, at every start), and
# with one, as in a desktop session. QB_STARTUP_SESSION_BUS=0 leaves the second pass out.
#
# The program is measured twice in each pass: as started from a menu, and as a file manager starts
# it, with an icon file on its command line (the program's own, alone in its folder): the lists
# then start in the file's folder, and the file is selected once the window is shown.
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
for peer in bare_window label_window; do
  # shellcheck disable=SC2046
  g++ -O2 -std=c++20 -fPIC "bench/$peer.cpp" $(pkg-config --cflags --libs Qt6Widgets) -o "$work/$peer"
done
bare="$PWD/$work/bare_window"
labelled="$PWD/$work/label_window"

empty_dir="$(mktemp -d)"
icon_dir="$(mktemp -d)"
icon_file="$icon_dir/MAINICON.ico"
cp src/main_window/MAINICON.ico "$icon_file"
log="$work/last_run.log"
bus_pid=""
xev_pid=""
cleanup() {
  if [ -n "$xev_pid" ]; then kill "$xev_pid" 2>/dev/null || true; fi
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; fi
  qb_stop_xvfb
  rm -rf "$empty_dir" "$icon_dir"
}
trap cleanup EXIT
qb_start_xvfb 96
# On a loaded machine the display can take a while to accept clients.
for _ in $(seq 1 300); do
  if xdpyinfo >/dev/null 2>&1; then break; fi
  sleep 0.1
done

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

# Prints "median mean min max" in milliseconds of the microsecond times given.
summary() {
  printf '%s\n' "$@" | sort -n | awk '
    { t[NR] = $1; sum += $1 }
    END {
      median = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
      printf "%.1f %.1f %.1f %.1f\n", median / 1000, sum / NR / 1000, t[1] / 1000, t[NR] / 1000
    }'
}

# measure_pass <setting>: the three programs, alternately, in the session bus setting that the
# environment holds now; prints the table and the ratio rows, whose work is named after
# <setting>.
measure_pass() {
  local setting="$1"
  coproc XEV { exec stdbuf -oL xev -root -event substructure; }
  # shellcheck disable=SC2153 # coproc sets XEV_PID
  xev_pid="$XEV_PID"

  time_to_window "Quillbeck Ver 1.0" "$QB_PROGRAM" >/dev/null
  time_to_window "Quillbeck Ver 1.0" "$QB_PROGRAM" "$icon_file" >/dev/null
  time_to_window "bare window" "$bare" >/dev/null
  time_to_window "window with a label" "$labelled" >/dev/null

  local program_times=() file_times=() bare_times=() labelled_times=()
  for _ in $(seq 1 "$runs"); do
    program_times+=("$(time_to_window "Quillbeck Ver 1.0" "$QB_PROGRAM")")
    file_times+=("$(time_to_window "Quillbeck Ver 1.0" "$QB_PROGRAM" "$icon_file")")
    bare_times+=("$(time_to_window "bare window" "$bare")")
    labelled_times+=("$(time_to_window "window with a label" "$labelled")")
  done
  kill "$xev_pid" 2>/dev/null || true
  wait "$xev_pid" 2>/dev/null || true
  xev_pid=""

  local p_median p_mean p_min p_max f_median f_mean f_min f_max b_median b_mean b_min b_max
  local l_median l_mean l_min l_max
  read -r p_median p_mean p_min p_max <<<"$(summary "${program_times[@]}")"
  read -r f_median f_mean f_min f_max <<<"$(summary "${file_times[@]}")"
  read -r b_median b_mean b_min b_max <<<"$(summary "${bare_times[@]}")"
  read -r l_median l_mean l_min l_max <<<"$(summary "${labelled_times[@]}")"

  echo "Start-up to a shown window under Xvfb, ${setting}, ${runs} runs each (ms):"
  printf '  %-20s median %7.1f  mean %7.1f  min %7.1f  max %7.1f\n' \
    quillbeck "$p_median" "$p_mean" "$p_min" "$p_max" \
    "quillbeck FILE" "$f_median" "$f_mean" "$f_min" "$f_max" \
    "bare window" "$b_median" "$b_mean" "$b_min" "$b_max" \
    "window with a label" "$l_median" "$l_mean" "$l_min" "$l_max"
  awk -v p="$p_median" -v f="$f_median" -v b="$b_median" -v l="$l_median" 'BEGIN {
    printf "  ratio (median): quillbeck / bare window = %.2f, quillbeck / window with a label = %.2f\n", p / b, p / l
    printf "                  quillbeck FILE / window with a label = %.2f\n", f / l
  }'
  awk -v p="$p_median" -v f="$f_median" -v b="$b_median" -v l="$l_median" -v runs="$runs" \
      -v setting="$setting" 'BEGIN {
    work = sprintf("start-up to a shown window, %s, median of %d (ms)", setting, runs)
    printf "QB-RATIO\t%s\t%.1f\tbare Qt window\t%.1f\t%.2f\n", work, p, b, p / b
    printf "QB-RATIO\t%s\t%.1f\tQt window with one label\t%.1f\t%.2f\n", work, p, l, p / l
    work = sprintf("start-up with an icon file given, to a shown window, %s, median of %d (ms)", setting, runs)
    printf "QB-RATIO\t%s\t%.1f\tQt window with one label\t%.1f\t%.2f\n", work, f, l, f / l
  }'
}

unset DBUS_SESSION_BUS_ADDRESS
measure_pass "no session bus"

if [ "${QB_STARTUP_SESSION_BUS:-1}" != 0 ]; then
  if ! command -v dbus-daemon >/dev/null; then
    echo "dbus-daemon is not installed: the pass with a session bus is left out" >&2
    exit 0
  fi
  # The bus's address, then its process id, one to a line.
  { read -r address && read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  echo
  DBUS_SESSION_BUS_ADDRESS="$address" measure_pass "with a session bus"
fi
