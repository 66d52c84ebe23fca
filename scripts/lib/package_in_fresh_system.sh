#!/bin/sh
# Run as root inside a fresh Debian system (scripts/lib/debian_system.sh), with the source tree at
# /quillbeck: a user with sudo builds the package with the README's commands as
# written (its tests run in the build, as on Debian's build daemons, which build as a user too)
# and installs it; then the package's own tests run against the installed package (autopkgtest,
# on this system: the null server), and the release's lintian checks the source and the binary
# package. Logs go to /results; each step's last lines are printed. Fails at the first step
# that fails.
set -eu
export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8
results=/results
mkdir -p "$results"

# Shows the last lines of a step's log, or more of it when the step failed.
step() { # step NAME LINES COMMAND...
  name="$1" lines="$2"
  shift 2
  if "$@" >"$results/$name.log" 2>&1; then
    tail -n "$lines" "$results/$name.log"
  else
    tail -n 60 "$results/$name.log"
    echo "not ok - $name failed (its log: $results/$name.log)" >&2
    exit 1
  fi
}

# A person answers yes to apt's question; apt is told so once, so that the commands run as the
# README writes them. The packages it downloads stay in its cache, which outlives this system.
cat >/etc/apt/apt.conf.d/90quillbeck <<'EOF'
APT::Get::Assume-Yes "true";
Binary::apt::APT::Keep-Downloaded-Packages "true";
EOF
useradd --create-home --shell /bin/bash builder
echo 'builder ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/builder
mv /quillbeck /home/builder/quillbeck
chown -R builder:builder /home/builder/quillbeck
as_builder() { su --login builder -c "cd ~/quillbeck && $1"; }

step apt-update 0 apt-get update
echo "== $(. /etc/os-release && echo "$PRETTY_NAME"): the README's commands, as the user builder"
echo "\$ sudo apt-get build-dep ./"
step build-dep 1 as_builder 'sudo apt-get build-dep ./'
echo "\$ dpkg-buildpackage -b -us -uc"
step package 6 as_builder 'dpkg-buildpackage -b -us -uc'
grep -E '^[0-9]+% tests passed|tests passed, ' "$results/package.log" || true
grep -E 'Total Test time' "$results/package.log" || true
deb="$(cd /home/builder && ls quillbeck_*_*.deb | grep -v dbgsym)"
echo "\$ sudo apt install ../$deb"
step install 1 as_builder "sudo apt install ../$deb"

echo "== autopkgtest (null server, in this system) and lintian"
step tools 0 apt-get install --no-install-recommends autopkgtest lintian
# The source package, for lintian and for autopkgtest to take the tests from.
step source 0 as_builder 'dpkg-buildpackage -S -us -uc -d'
# autopkgtest's own limits on apt's steps are for an idle machine; two cores shared with builds
# need more.
step autopkgtest 0 sh -c "cd /home/builder && autopkgtest --timeout-factor=4 --output-dir=$results/autopkgtest --no-built-binaries $deb quillbeck_*.dsc -- null"
grep -E '^(ok|not ok) - ' "$results/autopkgtest.log"
# Its summary, a line a test, is kept in the output folder (with the screen the window's test saw).
cat "$results/autopkgtest/summary"
step lintian 0 as_builder 'lintian --pedantic -I --fail-on error,warning ../*.changes'
cat "$results/lintian.log"
echo "ok - lintian $(dpkg-query -W -f '${Version}' lintian), pedantic with the informational tags: no error, no warning"
apt-get autoclean >/dev/null 2>&1 || true
