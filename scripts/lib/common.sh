# Shared by scripts/run and scripts/test: installing what is missing, and a virtual display.

# Debian packages, in three sets. scripts/run installs the first (and, without a display, the
# second); scripts/test installs all three.
# Building and running the program.
QB_RUN_PACKAGES=(cmake ninja-build g++ qt6-base-dev libpng-dev libseccomp-dev fonts-horai-umefont)
# Running it without a display: a virtual one (the screenshot is taken by tools/window_screenshot).
QB_HEADLESS_PACKAGES=(xvfb)
# The tests, the lint step, fuzzing, the end-to-end run, the package, and the thumbnail clients of
# file managers (tumbler; GNOME's thumbnail factory, with gdk-pixbuf's thumbnailer as control).
# The end-to-end run sets Xft.dpi with xrdb (x11-xserver-utils), runs the program on Wayland
# (weston's headless backend, Qt's qt6-wayland) and opens files through the desktop entry with
# GLib's gio (libglib2.0-bin). The window's tests on a failing network share serve a folder through
# FUSE (libfuse3-dev, fuse3). A screen reader's view of the window is read through the
# accessibility bus (at-spi2-core) with Python's AT-SPI bindings (python3-pyatspi). The extractor
# is compared with icoextract and icoutils on the program files of nsis-common and python3-distlib,
# and on the cursor files and animated cursors of wx3.2-examples.
# The sanitizers' runtime is the one of the release's own clang (libclang-rt-dev depends on it), so
# the names hold on Debian 12 and 13 alike. The installed package is tested by autopkgtest, and
# built and tested on Debian 13 too, in a system that mmdebstrap makes.
QB_TEST_PACKAGES=(
  clang clang-format clang-tidy libclang-rt-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev libspng-dev
  pkgconf xauth x11-utils x11-xserver-utils xdotool imagemagick icoutils icoextract python3-distlib wx3.2-examples desktop-file-utils appstream
  dpkg-dev debhelper file python3 nsis-common openbox wmctrl tumbler dbus libglib2.0-bin bubblewrap lintian
  python3-gi gir1.2-gnomedesktop-4.0 libgdk-pixbuf2.0-bin weston qt6-wayland libfuse3-dev fuse3
  at-spi2-core python3-pyatspi
  autopkgtest mmdebstrap
)

qb_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs only the packages that are absent, so a machine that has them all is not touched. The
# package lists are brought up to date once a run (QB_APT_LISTS_FRESH marks it done). A package
# that no apt source of the machine offers is named on one line, and nothing is installed; a
# failing install shows apt's errors alone.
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
  if [ -z "${QB_APT_LISTS_FRESH:-}" ]; then
    qb_as_root apt-get update -qq
    QB_APT_LISTS_FRESH=1
  fi
  local unavailable=()
  for package in "${missing[@]}"; do
    if ! qb_apt_offers "$package"; then unavailable+=("$package"); fi
  done
  if [ ${#unavailable[@]} -gt 0 ]; then
    echo "No apt source of this machine offers ${unavailable[*]}: the project is built on Debian 12 or 13 with their main archive in the apt sources; add it (or install these by hand) and run again." >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  local errors
  errors="$(mktemp)"
  if ! qb_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >/dev/null 2>"$errors"; then
    grep '^E:' "$errors" >&2 || tail -n 5 "$errors" >&2
    echo "Installing ${missing[*]} failed (apt's errors above)." >&2
    rm -f "$errors"
    return 1
  fi
  rm -f "$errors"
}

# Whether an apt source offers a version of the package.
qb_apt_offers() {
  local candidate
  candidate="$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')"
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

# Prints the path of Wine's user32.dll, whose 28 cursor groups the extractor's test and benchmark
# read: only that file is taken out of the libwine package (about 100 MB, downloaded, not
# installed) and kept in /var/cache/quillbeck, so that later runs download nothing. Fails where
# the download fails (no network, no apt lists).
qb_wine_user32() {
  local cache=/var/cache/quillbeck dll download
  dll="$cache/wine-user32.dll"
  if [ ! -s "$dll" ]; then
    qb_as_root mkdir -p "$cache"
    download="$(qb_as_root mktemp -d "$cache/libwine-XXXXXX")"
    qb_as_root chmod 755 "$download"
    if (cd "$download" && qb_as_root apt-get download libwine >/dev/null 2>&1) &&
      dpkg-deb --fsys-tarfile "$download"/libwine_*.deb |
      qb_as_root tar -x -C "$download" --wildcards '*/x86_64-windows/user32.dll' 2>/dev/null; then
      qb_as_root find "$download" -name user32.dll -exec mv {} "$dll.new" \; && qb_as_root mv "$dll.new" "$dll"
    fi
    qb_as_root rm -rf "$download"
  fi
  [ -s "$dll" ] && echo "$dll"
}

# Starts Xvfb on a free display at the given DPI and exports DISPLAY; QB_XVFB_PID holds its pid.
qb_start_xvfb() {
  local fd_file
  fd_file="$(mktemp)"
  (qb_exec_xvfb "${1:-96}") 3>"$fd_file" &
  qb_await_xvfb $! "$fd_file"
}

# Becomes Xvfb on a free display at the given DPI, which writes its display number to fd 3.
qb_exec_xvfb() {
  exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi "$1" -nolisten tcp >/dev/null 2>&1
}

# Waits until the Xvfb of the given pid has written its display number to the given file, and
# exports DISPLAY; QB_XVFB_PID holds the pid. Fails if that process ends first.
qb_await_xvfb() {
  local pid="$1" fd_file="$2"
  until [ -s "$fd_file" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      rm -f "$fd_file"
      return 1
    fi
    sleep 0.05
  done
  QB_XVFB_PID="$pid"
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

# The files of the source tree as they stand: those git tracks or would track, and that exist.
# QB_SOURCE_FILES holds them.
qb_list_sources() {
  local sources=() file
  mapfile -d '' sources < <(git ls-files -z --cached --others --exclude-standard)
  QB_SOURCE_FILES=()
  for file in "${sources[@]}"; do
    if [ -f "$file" ]; then QB_SOURCE_FILES+=("$file"); fi
  done
}

# Copies the files of the source tree as they stand into the folder given.
qb_copy_sources() {
  qb_list_sources
  mkdir -p "$1"
  printf '%s\0' "${QB_SOURCE_FILES[@]}" | tar --null -T - -cf - | tar -xf - -C "$1"
}

# Builds the Debian package from debian/ with dpkg-buildpackage (source and binary) in
# build/deb, from a copy of the sources as they stand, so that the build leaves the source tree
# and its parent folder as they were. The build runs the package's tests, as Debian's build
# daemons do. The package is made again only when a source is newer than it, so that the stages
# that install it share one build. QB_DEB_PACKAGE, QB_DEB_CHANGES and QB_DEB_SOURCE (the .dsc)
# name the results.
qb_build_debian_package() {
  local version
  version="$(dpkg-parsechangelog -l debian/changelog -S Version)"
  QB_DEB_CHANGES="build/deb/quillbeck_${version}_$(dpkg-architecture -q DEB_HOST_ARCH).changes"
  QB_DEB_PACKAGE="build/deb/quillbeck_${version}_$(dpkg-architecture -q DEB_HOST_ARCH).deb"
  QB_DEB_SOURCE="build/deb/quillbeck_${version}.dsc"
  qb_list_sources
  if [ -f "$QB_DEB_PACKAGE" ] && [ -f "$QB_DEB_CHANGES" ] &&
      [ -z "$(find "${QB_SOURCE_FILES[@]}" -newer "$QB_DEB_PACKAGE" -print -quit)" ]; then
    return 0
  fi
  rm -rf build/deb
  local tree="build/deb/quillbeck-${version}"
  qb_copy_sources "$tree"
  # Two jobs at most: the machines it runs on have two cores.
  (cd "$tree" && DEB_BUILD_OPTIONS="parallel=2" dpkg-buildpackage -us -uc >../build.log 2>&1) || {
    tail -n 60 build/deb/build.log >&2
    return 1
  }
}

# Installs system-wide, with apt, the Debian package that qb_build_debian_package builds, for the
# tests of what the package installs. Needs root. Where this very package is installed already
# (in CI, by the first stage that installs it), nothing is done; a machine that had no quillbeck
# package gets
# QB_PACKAGE_INSTALLED_HERE=1, so that the caller can remove it again
# (qb_remove_package_installed_here) when it is done.
qb_install_built_package() {
  qb_build_debian_package
  local package="$QB_DEB_PACKAGE"
  QB_PACKAGE_INSTALLED_HERE=
  # Installed already: every file on the machine matches it.
  if ! dpkg-deb --fsys-tarfile "$package" | tar --compare -C / >/dev/null 2>&1; then
    if ! dpkg-query -W -f='${Status}' quillbeck 2>/dev/null | grep -q 'install ok installed' &&
        [ "${CI:-}" != "true" ]; then
      QB_PACKAGE_INSTALLED_HERE=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "./$package" >/dev/null
  fi
}

qb_remove_package_installed_here() {
  if [ -n "${QB_PACKAGE_INSTALLED_HERE:-}" ]; then
    DEBIAN_FRONTEND=noninteractive dpkg --purge quillbeck >/dev/null
    QB_PACKAGE_INSTALLED_HERE=
  fi
}
