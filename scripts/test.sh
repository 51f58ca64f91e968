#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then builds the Debian packages from that
# build and tests them installed (scripts/package-test.sh); then builds the core and its tests
# with AddressSanitizer and UndefinedBehaviorSanitizer (no desktop program, no benchmarks) and
# runs the core tests again there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

werror=OFF
[ -n "${CI:-}" ] && werror=ON   # warnings are errors in CI

# The build folder and flags of scripts/run.sh: what one built, the other uses.
scripts/configure.sh
cmake --build build
ctest --test-dir build --output-on-failure -j2
scripts/package-test.sh build

# The sanitizers' usual optimisation level, with line tables for their stack traces.
sanitized="-O1 -g1 -DNDEBUG"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-asan -G Ninja -DRAVONDE_SANITIZE=ON -DRAVONDE_DESKTOP=OFF -DRAVONDE_BENCH=OFF \
  -DRAVONDE_WERROR=$werror "${launcher[@]}" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitized" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$sanitized" >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan_suppressions.txt:print_suppressions=0 \
  ctest --test-dir build-asan --output-on-failure -j2 -L core
