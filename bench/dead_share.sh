#!/usr/bin/env bash
# What shares that go wrong cost the program, run as a user runs it under Xvfb, in a mount
# namespace of the script's own (tests/support/flaky_share; root and FUSE needed):
#   - memory: the program at rest in a local folder for 60 s, next to the program started on a
#     share that gives names without end, 60 s later (its report is up then);
#   - threads: the program beside a share that answers nothing, then double-clicking the share in
#     the directory list 20 times, dismissing each report with Enter: how long each report took
#     and how many threads the program has.
#
#   bench/dead_share.sh [memory|threads]...     (both by default)
#
# QB_PROGRAM and QB_FLAKY_SHARE name the program and the share; without them the release
# preset's are built and used.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/common.sh

if [ "$(id -u)" -ne 0 ] || [ ! -e /dev/fuse ]; then
  echo "the dead share benchmark needs root and /dev/fuse" >&2
  exit 1
fi
if [ -z "${QB_IN_NAMESPACE:-}" ]; then
  if [ -z "${QB_PROGRAM:-}" ] || [ -z "${QB_FLAKY_SHARE:-}" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release --target quillbeck flaky_share >/dev/null
  fi
  exec unshare --mount --propagation private -- env -u DBUS_SESSION_BUS_ADDRESS QB_IN_NAMESPACE=1 \
    QB_PROGRAM="${QB_PROGRAM:-$PWD/build/release/src/app/quillbeck}" \
    QB_FLAKY_SHARE="${QB_FLAKY_SHARE:-$PWD/build/release/tests/flaky_share}" bash "$0" "$@"
fi

title="Quillbeck Ver 1.0"
# Where the share's row is in the window, at 96 pixels per inch: the directory list's left and
# top (24, 56 designed at 120) and a row 20 pixels high; started in /tmp/NAME, the rows are /,
# tmp, NAME, then local, share, source.
share_row_x=92
share_row_y=$((45 + 4 * 20 + 11))

work="$(mktemp -d /tmp/qb-dead-share.XXXXXX)"
mkdir -p "$work/source/sub" "$work/share" "$work/local"
cp src/main_window/MAINICON.ico "$work/local/local.ico"
share_pid=""
program_pid=""
cleanup() {
  # A call the share holds keeps its thread, and so the ended program, until the share answers:
  # the share goes first.
  unmount_share
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  qb_stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
qb_start_xvfb 96

mount_share() {
  "$QB_FLAKY_SHARE" "$@" "$work/source" "$work/share" 2>>"$work/share.log" &
  share_pid=$!
  until grep -q " $work/share " /proc/self/mountinfo; do
    kill -0 "$share_pid"
    sleep 0.02
  done
}

unmount_share() {
  if [ -n "$share_pid" ]; then
    umount -l "$work/share" 2>/dev/null || true
    kill "$share_pid" 2>/dev/null || true
    wait "$share_pid" 2>/dev/null || true
    share_pid=""
  fi
}

start_program() {
  local folder="$1"
  shift
  (cd "$folder" && exec "$QB_PROGRAM" "$@") >"$work/stderr.log" 2>&1 &
  program_pid=$!
}

stop_program() {
  unmount_share
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

status_of() {
  awk -v key="$1:" '$1 == key { print $2 }' "/proc/$program_pid/status"
}

# The window, or the report that comes before it when the program is started on a folder it
# cannot list.
await_any_window() {
  xdotool search --sync --onlyvisible --name "^($title|quillbeck)\$" >/dev/null
}

measure_memory() {
  start_program "$work/local"
  await_any_window
  sleep 60
  echo "at rest in a local folder, 60 s after start: RSS $(status_of VmRSS) kB, peak $(status_of VmHWM) kB, $(status_of Threads) threads"
  stop_program

  mount_share --type sshfs --endless /
  start_program "$work" "$work/share"
  await_any_window
  sleep 60
  echo "started on a share that gives names without end, 60 s after start: RSS $(status_of VmRSS) kB, peak $(status_of VmHWM) kB, $(status_of Threads) threads"
  head -n 1 "$work/stderr.log"
  stop_program
}

milliseconds_since() {
  echo $((($(date +%s%N) - $1) / 1000000))
}

measure_threads() {
  mount_share --type sshfs --fail 'any:*:1:sleep=3600000'
  start_program "$work"
  local window
  window="$(xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)"
  sleep 1
  echo "beside a share that answers nothing, at rest: $(status_of Threads) threads"
  local X Y
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^[XY]=')"
  for click in $(seq 1 20); do
    xdotool mousemove $((X + share_row_x)) $((Y + share_row_y)) click --repeat 2 --delay 80 1
    local clicked report
    clicked=$(date +%s%N)
    report="$(timeout 30 xdotool search --sync --onlyvisible --name '^quillbeck$' | tail -n 1)" || {
      echo "no report after double-clicking the share (is its row where this script expects it?)" >&2
      return 1
    }
    echo "double click $click on the share: report after $(milliseconds_since "$clicked") ms, $(status_of Threads) threads"
    xdotool windowfocus --sync "$report" key Return
    while xdotool search --onlyvisible --name '^quillbeck$' >/dev/null 2>&1; do
      sleep 0.05
    done
  done
  sleep 1
  echo "after 20 double clicks on the share: $(status_of Threads) threads, RSS $(status_of VmRSS) kB"
  stop_program
}

for what in "${@:-memory threads}"; do
  for each in $what; do
    "measure_$each"
  done
done
