#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then builds the Debian packages from that
# build and tests them installed (scripts/package-test.sh); then builds the core and its tests
# with AddressSanitizer and UndefinedBehaviorSanitizer (no desktop program, no benchmarks) and
# runs the core tests again there; last, builds the Windows programs and runs their tests under
# Wine (scripts/build-windows.sh --test).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

werror=OFF
[ -n "${CI:-}" ] && werror=ON   # warnings are errors in CI

# The Windows libraries are built (once, then cached) beside the Linux build: most of their time
# is downloading and configuring, which leaves the processors to the compiler.
windows_deps_log=$(mktemp)
scripts/windows-deps.sh >"$windows_deps_log" 2>&1 &
windows_deps=$!
trap 'kill "$windows_deps" 2>/dev/null || true' EXIT

# The build folder and flags of scripts/run.sh: what one built, the other uses.
scripts/configure.sh
cmake --build build
# A test that fails is run once more before it fails the run, as the Windows step does: a few
# window tests depend on the timing of a loaded machine.
ctest --test-dir build --output-on-failure -j2 --repeat until-pass:2
scripts/package-test.sh build

# The sanitizers' usual optimisation level, with line tables for their stack traces.
sanitized="-O1 -g1 -DNDEBUG"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-asan -G Ninja -DRAVONDE_SANITIZE=ON -DRAVONDE_DESKTOP=OFF -DRAVONDE_BENCH=OFF \
  -DRAVONDE_WERROR=$werror -DCMAKE_UNITY_BUILD=ON "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitized" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$sanitized" >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan_suppressions.txt:print_suppressions=0 \
  ctest --test-dir build-asan --output-on-failure -j2 -L core

# The core, the command-line tool, the service and the reader as Windows programs, and their
# tests under Wine; those that need the simulator and the service start the Linux ones above.
if ! wait "$windows_deps"; then
  cat "$windows_deps_log" >&2
  exit 1
fi
rm -f "$windows_deps_log"
scripts/build-windows.sh --test
