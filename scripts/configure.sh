#!/usr/bin/env bash
# Configures the build folder "build" that scripts/run.sh and scripts/test.sh share: the same
# flags for both, so that running the program and then the tests builds everything once.
set -euo pipefail
cd "$(dirname "$0")/.."

werror=OFF
[ -n "${CI:-}" ] && werror=ON   # warnings are errors in CI
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# Line tables are all the debug information a failing test needs; full debug information makes
# compiling about a third slower and the objects to link several times larger.
lines_only="-O2 -g1 -DNDEBUG"
# Installed under /usr, as the packages are. Files are compiled a few together (a unity build):
# a first build takes about half the time; RAVONDE_UNITY=OFF compiles them one by one, which
# suits editing one file again and again.
cmake -S . -B build -G Ninja -DRAVONDE_DESKTOP=ON -DRAVONDE_BENCH=OFF -DRAVONDE_WERROR=$werror \
  -DCMAKE_UNITY_BUILD="${RAVONDE_UNITY:-ON}" "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$lines_only" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$lines_only" \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
