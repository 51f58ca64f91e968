#!/usr/bin/env bash
# Runs the tests of a Windows build under Wine: a Wine prefix of its own for the run, a virtual
# display, no network but loopback (in a network namespace of its own when the user may make
# one), and the Wine server ended at the end. A test that fails is run once more and fails the
# run only when it fails again: under load, tests that start the Linux servers through Wine have
# been seen to hang now and then (see the README).
#
#   scripts/wine-test.sh [WINDOWS_BUILD_FOLDER]     (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-windows}

prefix=$(mktemp -d "${TMPDIR:-/tmp}/ravonde-wine.XXXXXX")
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: nothing of ours needs them, and their installers would ask. No debugger
# either: a program that crashes ends as failed instead of waiting in it.
export WINEDLLOVERRIDES="mscoree,mshtml=,winedbg.exe=d"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT

run() {
  xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    wineboot -i >/dev/null 2>&1
    ctest --test-dir "$1" --output-on-failure -j2 --repeat until-pass:2
    status=$?
    wineserver -k 2>/dev/null
    exit $status' sh "$out"
}

if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
  export -f run
  export out
  unshare -n bash -c 'ip link set lo up && run'
else
  run
fi
