# A fresh Debian system of another release, for building and testing the package there as a
# person on that release would. Needs root (mmdebstrap and chroot). Sourced after common.sh.
#
# The system is made by mmdebstrap (the "apt" variant, with useradd and sudo; the release's main archive,
# its updates and its security updates) and kept as a tarball under QB_SYSTEM_CACHE
# (/var/cache/quillbeck), made again once it is older than QB_SYSTEM_MAX_DAYS (7) days; the
# packages apt downloads into it are kept beside it, so that a later run downloads only what
# changed. Every run unpacks the tarball afresh, so nothing one run installs is there for the next.

QB_SYSTEM_CACHE="${QB_SYSTEM_CACHE:-/var/cache/quillbeck}"
QB_SYSTEM_MAX_DAYS="${QB_SYSTEM_MAX_DAYS:-7}"
QB_DEBIAN_MIRROR="http://deb.debian.org/debian"
QB_DEBIAN_SECURITY_MIRROR="http://deb.debian.org/debian-security"

# The kept tarball of the release given (trixie, bookworm), made or made again when it is missing,
# old, or made another way than this file now makes it. Prints its path.
qb_debian_system_tarball() {
  local suite="$1"
  local tarball="$QB_SYSTEM_CACHE/debian-$suite.tar"
  local how=(mmdebstrap --variant=apt --include=passwd,sudo --dpkgopt=force-unsafe-io --format=tar
    "$suite" "$tarball.new"
    "deb $QB_DEBIAN_MIRROR $suite main"
    "deb $QB_DEBIAN_MIRROR $suite-updates main"
    "deb $QB_DEBIAN_SECURITY_MIRROR $suite-security main")
  if [ -f "$tarball" ] && [ -n "$(find "$tarball" -mtime "-$QB_SYSTEM_MAX_DAYS" -print)" ] &&
      [ "$(cat "$tarball.how" 2>/dev/null)" = "${how[*]}" ]; then
    echo "$tarball"
    return 0
  fi
  mkdir -p "$QB_SYSTEM_CACHE"
  local log="$QB_SYSTEM_CACHE/debian-$suite.mmdebstrap.log"
  echo "Making a Debian $suite system with mmdebstrap (kept in $tarball)" >&2
  if ! "${how[@]}" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$tarball.new"
    echo "mmdebstrap could not make the Debian $suite system (log: $log)" >&2
    return 1
  fi
  mv "$tarball.new" "$tarball"
  echo "${how[*]}" >"$tarball.how"
  echo "$tarball"
}

# Makes this run the only one using the release's kept system and package downloads until it
# ends (two runs at once would make the tarball twice, and one apt would wait on the other's
# lock on the downloads it shares). A later run waits for the earlier one.
qb_hold_debian_system() {
  local suite="$1"
  mkdir -p "$QB_SYSTEM_CACHE"
  exec {qb_system_lock}>"$QB_SYSTEM_CACHE/debian-$suite.lock"
  if ! flock --nonblock "$qb_system_lock"; then
    echo "Waiting for another run that uses the Debian $suite system to end" >&2
    flock "$qb_system_lock"
  fi
}

# Unpacks the release's system into a new folder under /var/tmp, and prints the folder.
qb_unpack_debian_system() {
  local suite="$1" tarball root
  tarball="$(qb_debian_system_tarball "$suite")"
  root="$(mktemp -d "/var/tmp/quillbeck-$suite-XXXXXX")"
  tar -xf "$tarball" -C "$root"
  # Names resolve as on this machine; sudo finds this machine's name.
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" >"$root/etc/hosts"
  mkdir -p "$QB_SYSTEM_CACHE/debian-$suite-archives/partial"
  echo "$root"
}

# Runs a command as root inside the unpacked system, in mount and process namespaces of its own:
# its root is a mount point, as a booted system's is, and /proc, /sys (read-only), /dev/pts,
# /dev/shm and the kept package downloads are mounted for it alone; every mount and every
# process it leaves ends with it.
qb_in_debian_system() {
  local suite="$1" root="$2"
  shift 2
  unshare --mount --pid --fork --propagation private -- /bin/sh -ec '
    root="$1" archives="$2"
    shift 2
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount -t sysfs -o ro sysfs "$root/sys"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
    mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    exec chroot "$root" "$@"
  ' sh "$root" "$QB_SYSTEM_CACHE/debian-$suite-archives" "$@"
}

# Removes an unpacked system; its mounts ended with the namespaces of qb_in_debian_system.
qb_remove_debian_system() {
  local root="$1"
  case "$root" in
    /var/tmp/quillbeck-*) rm -rf --one-file-system "$root" ;;
  esac
}
