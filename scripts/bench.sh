#!/usr/bin/env bash
# Builds the benchmarks and runs each against its reference tool, printing the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DRAVONDE_BENCH=ON >/dev/null
cmake --build build
for bench in build/bench/*_bench; do
  echo "== $(basename "$bench")"
  "$bench"
done
