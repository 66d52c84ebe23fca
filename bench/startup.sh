#!/usr/bin/env bash
# Start-up time to a shown window under Xvfb: the program next to two peers built by this script,
# all measured in the same run, alternately:
#   - a bare Qt window of the same size (bench/bare_window.cpp), which shows no text;
#   - the same window with one label (bench/label_window.cpp), the least a Qt window with text
#     costs: it reads the fonts and starts Qt's accessibility support before it is shown.
#
#   bench/startup.sh [runs]        (default 10 runs of each, after one warm-up run of each)
#
# The programs are measured three times: without a session bus, as under a bare X server (Qt's
# accessibility support then starts a bus of its own through dbus-launch, at every start); with
# one, as in a desktop session; and with the accessibility bus on it (at-spi-bus-launcher) and a
# screen reader turned on there, as Orca turns it on, so that every window hands its whole
# accessibility tree to the bus. QB_STARTUP_SESSION_BUS=0 leaves the second and third passes out.
#
# Last, the program alone: started with a share mounted that answers no call (an sshfs mount, and
# a drive that FUSE serves with a device as its source) or gives names without end
# (tests/support/flaky_share, mounted in a mount namespace of the benchmark's own), against
# started without it, alternately. Those rows need root and FUSE; QB_STARTUP_DEAD_MOUNT=0 leaves
# them out.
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
flaky_share="${QB_FLAKY_SHARE:-$PWD/${QB_BUILD:-build/release}/tests/flaky_share}"
dead_mount_only="${QB_STARTUP_DEAD_MOUNT_ONLY:-0}"
if [ "$dead_mount_only" != 1 ]; then
  for peer in bare_window label_window; do
    # shellcheck disable=SC2046
    g++ -O2 -std=c++20 -fPIC "bench/$peer.cpp" $(pkg-config --cflags --libs Qt6Widgets) -o "$work/$peer"
  done
fi
bare="$PWD/$work/bare_window"
labelled="$PWD/$work/label_window"

empty_dir="$(mktemp -d)"
icon_dir="$(mktemp -d)"
icon_file="$icon_dir/MAINICON.ico"
cp src/main_window/MAINICON.ico "$icon_file"
log="$work/last_run.log"
bus_pid=""
xev_pid=""
launcher_pid=""
share_pid=""
share_dir=""
cleanup() {
  if [ -n "$xev_pid" ]; then kill "$xev_pid" 2>/dev/null || true; fi
  unmount_dead_share
  if [ -n "$share_dir" ]; then rm -rf "$share_dir"; fi
  if [ -n "$launcher_pid" ]; then kill "$launcher_pid" 2>/dev/null || true; fi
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

# The shares of the dead share rows: what the row calls the share, then flaky_share's options.
dead_shares=(
  "a dead sshfs share|--type sshfs --fail any:*:1:sleep=3600000"
  "a dead drive that FUSE serves (source /dev/sdz9)|--fsname /dev/sdz9 --fail any:*:1:sleep=3600000"
  "an sshfs share that gives names without end|--type sshfs --endless /"
)

# Mounts a share at $share_dir/share with flaky_share's options ($1): every call on a dead one
# sleeps for an hour.
mount_dead_share() {
  local options=()
  read -r -a options <<<"$1"
  "$flaky_share" "${options[@]}" --log "$share_dir/calls.log" "$share_dir/source" "$share_dir/share" &
  share_pid=$!
  until grep -q " $share_dir/share " /proc/self/mountinfo; do
    if ! kill -0 "$share_pid" 2>/dev/null; then
      echo "the dead share could not be mounted" >&2
      share_pid=""
      return 1
    fi
    sleep 0.02
  done
  # The share has been there a while when a user starts the program: its own start is not timed.
  sleep 0.2
}

unmount_dead_share() {
  if [ -n "$share_pid" ]; then
    umount -l "$share_dir/share" 2>/dev/null || true
    kill "$share_pid" 2>/dev/null || true
    wait "$share_pid" 2>/dev/null || true
    share_pid=""
  fi
}

# The program without and with a share mounted ($1: its name, $2: flaky_share's options),
# alternately; run in a mount namespace of the benchmark's own.
measure_dead_mount() {
  local name="$1" flaky_options="$2"
  local runs="${QB_STARTUP_DEAD_MOUNT_RUNS:-$runs}"
  share_dir="$(mktemp -d)"
  mkdir "$share_dir/source" "$share_dir/share"
  coproc XEV { exec stdbuf -oL xev -root -event substructure; }
  xev_pid="$XEV_PID"
  time_to_window "Quillbeck Ver 1.0" "$QB_PROGRAM" >/dev/null
  mount_dead_share "$flaky_options"
  time_to_window "Quillbeck Ver 1.0" "$QB_PROGRAM" >/dev/null
  unmount_dead_share
  local without=() with=()
  for _ in $(seq 1 "$runs"); do
    without+=("$(time_to_window "Quillbeck Ver 1.0" "$QB_PROGRAM")")
    mount_dead_share "$flaky_options"
    with+=("$(time_to_window "Quillbeck Ver 1.0" "$QB_PROGRAM")")
    unmount_dead_share
  done
  kill "$xev_pid" 2>/dev/null || true
  wait "$xev_pid" 2>/dev/null || true
  xev_pid=""
  if [ -s "$share_dir/calls.log" ]; then
    echo "the program called on $name $(wc -l <"$share_dir/calls.log") times" >&2
  fi
  rm -rf "$share_dir"
  share_dir=""
  local w_median w_mean w_min w_max d_median d_mean d_min d_max
  read -r w_median w_mean w_min w_max <<<"$(summary "${without[@]}")"
  read -r d_median d_mean d_min d_max <<<"$(summary "${with[@]}")"
  echo "Start-up to a shown window under Xvfb, no session bus, with $name mounted, ${runs} runs each (ms):"
  printf '  %-20s median %7.1f  mean %7.1f  min %7.1f  max %7.1f\n' \
    "share mounted" "$d_median" "$d_mean" "$d_min" "$d_max" \
    "no share" "$w_median" "$w_mean" "$w_min" "$w_max"
  awk -v d="$d_median" -v w="$w_median" -v runs="$runs" -v name="$name" 'BEGIN {
    printf "  ratio (median): share mounted / no share = %.2f\n", d / w
    work = sprintf("start-up with %s mounted, to a shown window, median of %d (ms)", name, runs)
    printf "QB-RATIO\t%s\t%.1f\tthe same without it\t%.1f\t%.2f\n", work, d, w, d / w
  }'
}

unset DBUS_SESSION_BUS_ADDRESS
if [ "$dead_mount_only" = 1 ]; then
  for share in "${dead_shares[@]}"; do
    measure_dead_mount "${share%%|*}" "${share#*|}"
  done
  exit 0
fi
measure_pass "no session bus"

if [ "${QB_STARTUP_SESSION_BUS:-1}" != 0 ] && ! command -v dbus-daemon >/dev/null; then
  echo "dbus-daemon is not installed: the passes with a session bus are left out" >&2
elif [ "${QB_STARTUP_SESSION_BUS:-1}" != 0 ]; then
  # The bus's address, then its process id, one to a line.
  { read -r address && read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  echo
  DBUS_SESSION_BUS_ADDRESS="$address" measure_pass "with a session bus"

  if [ -x /usr/libexec/at-spi-bus-launcher ] && command -v gdbus >/dev/null; then
    DBUS_SESSION_BUS_ADDRESS="$address" /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    launcher_pid=$!
    a11y_bus() {
      DBUS_SESSION_BUS_ADDRESS="$address" gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "$@"
    }
    for _ in $(seq 1 200); do
      if a11y_bus --method org.a11y.Bus.GetAddress >/dev/null 2>&1; then break; fi
      sleep 0.1
    done
    a11y_bus --method org.freedesktop.DBus.Properties.Set org.a11y.Status ScreenReaderEnabled "<true>" >/dev/null
    echo
    DBUS_SESSION_BUS_ADDRESS="$address" measure_pass "with the accessibility bus and a screen reader on"
    kill "$launcher_pid" 2>/dev/null || true
    wait "$launcher_pid" 2>/dev/null || true
  else
    echo "at-spi2-core is not installed: the pass with the accessibility bus is left out" >&2
  fi
fi

# The dead share row, measured in a mount namespace of its own (so that nothing else on the
# machine meets the share) by this script again, as QB_STARTUP_DEAD_MOUNT_RUNS says.
if [ "${QB_STARTUP_DEAD_MOUNT:-1}" != 0 ]; then
  if [ ! -x "$flaky_share" ] && [ -z "${QB_BUILD:-}" ]; then
    cmake --build --preset release --target flaky_share >/dev/null 2>&1 || true
  fi
  if [ "$(id -u)" -ne 0 ] || [ ! -x "$flaky_share" ] || [ ! -e /dev/fuse ]; then
    echo "no root, /dev/fuse or $flaky_share: the row with a dead share mounted is left out" >&2
  else
    echo
    unshare --mount --propagation private -- env -u DBUS_SESSION_BUS_ADDRESS QB_STARTUP_DEAD_MOUNT_ONLY=1 \
      QB_PROGRAM="$QB_PROGRAM" QB_FLAKY_SHARE="$flaky_share" bash bench/startup.sh "$runs"
  fi
fi
