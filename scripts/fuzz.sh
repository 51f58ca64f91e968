#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (default 60 s each):
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DRAVONDE_FUZZ=ON -DRAVONDE_TESTS=OFF -DRAVONDE_DESKTOP=OFF \
  -DRAVONDE_BENCH=OFF >/dev/null
cmake --build build-fuzz
for target in build-fuzz/tests/fuzz/*_fuzz; do
  echo "== $(basename "$target") for ${seconds}s"
  corpus="build-fuzz/corpus/$(basename "$target")"
  mkdir -p "$corpus"
  # Seed files of the project start the corpus where a format needs more than random bytes.
  seeds="tests/fuzz/seeds/$(basename "$target")"
  [ -d "$seeds" ] || seeds=""
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus" $seeds
done
