# Shared by scripts/run and scripts/test: installing what is missing, and a virtual display.

# Debian packages, in three sets. scripts/run installs the first (and, without a display, the
# second); scripts/test installs all three.
# Building and running the program.
QB_RUN_PACKAGES=(cmake ninja-build g++ qt6-base-dev fonts-horai-umefont)
# Running it without a display: a virtual one (the screenshot is taken by tools/window_screenshot).
QB_HEADLESS_PACKAGES=(xvfb)
# The tests, the lint step, fuzzing, the end-to-end run and the package.
QB_TEST_PACKAGES=(
  clang clang-format clang-tidy libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  pkgconf xauth x11-utils xdotool imagemagick icoutils desktop-file-utils appstream dpkg-dev file python3
  nsis-common openbox wmctrl tumbler dbus libglib2.0-bin bubblewrap lintian
)

qb_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs only the packages that are absent, so a machine that has them all is not touched. The
# package lists are brought up to date once a run (QB_APT_LISTS_FRESH marks it done).
qb_install_missing() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  if [ -z "${QB_APT_LISTS_FRESH:-}" ]; then
    qb_as_root apt-get update -qq
    QB_APT_LISTS_FRESH=1
  fi
  qb_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Starts Xvfb on a free display at the given DPI and exports DISPLAY; QB_XVFB_PID holds its pid.
qb_start_xvfb() {
  local dpi="${1:-96}"
  local fd_file
  fd_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi "$dpi" -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
  QB_XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    if [ -s "$fd_file" ]; then break; fi
    sleep 0.05
  done
  export DISPLAY=":$(head -n1 "$fd_file")"
  rm -f "$fd_file"
  export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
  chmod 700 "$XDG_RUNTIME_DIR"
}

qb_stop_xvfb() {
  if [ -n "${QB_XVFB_PID:-}" ]; then
    kill "$QB_XVFB_PID" 2>/dev/null || true
    wait "$QB_XVFB_PID" 2>/dev/null || true
    QB_XVFB_PID=
  fi
}
