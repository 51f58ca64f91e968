#!/usr/bin/env bash
# Builds the core, the command-line tool, the service, the spreadsheet reader and the core's tests
# as Windows programs (64-bit, MinGW-w64), with --test runs the tests under Wine, and with
# --package makes the portable ZIP (WINDOWS_BUILD_FOLDER/packages/Ravonde-VERSION-win64.zip).
#
#   scripts/build-windows.sh [--test] [--package] [WINDOWS_BUILD_FOLDER]  (default build-windows)
#
# The libraries come from scripts/windows-deps.sh, built once and kept outside the checkout; the
# tests run under Wine (scripts/wine-test.sh). The build names GB18030 as its ANSI code page, as
# the tests expect and whatever code page Wine has; RAVONDE_ANSI_CODEPAGE= (empty) builds the
# program that takes the system's.
#
# The tests that need the platform simulator or the service start the Linux build's programs
# under Wine: RAVONDE_NATIVE_BUILD (default build, the folder of scripts/configure.sh) must have
# platform-sim, ravonde-service and tether built.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

run_tests=0
package=0
out=build-windows
while [ $# -gt 0 ]; do
  case "$1" in
    --test) run_tests=1 ;;
    --package) package=1 ;;
    -*) echo "usage: $0 [--test] [--package] [WINDOWS_BUILD_FOLDER]" >&2; exit 2 ;;
    *) out=$1 ;;
  esac
  shift
done

toolchain=$root/cmake/MinGW-w64.cmake
native=$(realpath -m "${RAVONDE_NATIVE_BUILD:-build}")
deps=$(scripts/windows-deps.sh)
# The tests' build: optimised enough for the tests' loads, and quick to compile (the cross
# compiler is slow on the core's larger files).
flags="-O1 -DNDEBUG"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DRAVONDE_WINDOWS_DEPS="$deps" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DRAVONDE_DESKTOP=OFF -DRAVONDE_BENCH=OFF \
  "${launcher[@]}" -DCMAKE_CROSSCOMPILING_EMULATOR=wine -DRAVONDE_ANSI_CODEPAGE="${RAVONDE_ANSI_CODEPAGE-GB18030}" \
  -DRAVONDE_WERROR="$([ -n "${CI:-}" ] && echo ON || echo OFF)" -DRAVONDE_NATIVE_BUILD="$native" \
  -DCMAKE_UNITY_BUILD="${RAVONDE_UNITY:-ON}" \
  >/dev/null
cmake --build "$out"

if [ "$package" = 1 ]; then
  (cd "$out" && cpack -G ZIP >/dev/null)
  ls "$out"/packages/*.zip
fi
[ "$run_tests" = 1 ] || exit 0
for program in tools/platform-sim/platform-sim tools/service/ravonde-service tests/tether; do
  if [ ! -x "$native/$program" ]; then
    echo "$0: $native/$program is missing: build it first (scripts/configure.sh, then" \
      "cmake --build build --target platform-sim ravonde-service tether)" >&2
    exit 1
  fi
done
scripts/wine-test.sh "$out"
