#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (default 60 s each),
# or only the targets named:
#   scripts/fuzz.sh [SECONDS [TARGET...]]
# A target goes on after a finding (a crash, leak, time-out or memory blow-up) until its time is
# up. Each run keeps its findings in build-fuzz/findings/<date-time>/<target>/ and grows the
# corpus in build-fuzz/corpus/<target>/. The end lists every finding per target, telling ours
# from those inside FreeXL (which the import contains in its reader process), and the script
# exits 1 when any finding is in our code.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
chosen=("$@")
build=build-fuzz

# What the fuzz build needs: clang with its sanitizer runtimes and the core's libraries; not the
# desktop's Qt, nor the test and benchmark libraries.
packages=(
  cmake ninja-build pkg-config clang libclang-rt-14-dev python3
  libssl-dev libcurl4-openssl-dev libsqlite3-dev libpcre2-dev nlohmann-json3-dev
  libpugixml-dev libfreexl-dev libzip-dev libjpeg-dev libpng-dev libgif-dev zlib1g-dev
  libx11-dev libxtst-dev libcpp-httplib-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The sanitizers' usual optimisation level, with line tables for the stack traces.
flags="-O1 -g1 -DNDEBUG"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DRAVONDE_FUZZ=ON -DRAVONDE_TESTS=OFF \
  -DRAVONDE_DESKTOP=OFF -DRAVONDE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" >/dev/null
# Every target the configuration made: the cookie jar's needs Qt's network module.
targets=()
for source in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  if [ ${#chosen[@]} -gt 0 ] && [[ " ${chosen[*]} " != *" $name "* ]]; then continue; fi
  ninja -C "$build" -t query "$name" >/dev/null 2>&1 && targets+=("$name")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz target to run" >&2
  exit 2
fi
cmake --build "$build" --target "${targets[@]}"

# Undefined behaviour is a finding like a crash; FreeXL's own leaks are not ours.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/leak_suppressions.txt:print_suppressions=0

# Where a finding lies, from its report: "FreeXL" when the first frame that is in FreeXL or in a
# source file of ours is in FreeXL, else "ours" (also when no frame tells). FreeXL's crashes are
# contained by the reader process the import runs it in.
origin() {
  local frame
  frame=$(grep -E '^ +#[0-9]+ ' "$1" | grep -E 'libfreexl\.so|\.(cpp|h):[0-9]+' |
    grep -v ' /usr/include/' | head -1 || true)
  if [[ $frame == *libfreexl.so* ]]; then echo FreeXL; else echo ours; fi
}

# Each run keeps its findings apart from the earlier runs'.
findings_dir="$build/findings/$(date +%Y%m%d-%H%M%S)"
summary=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$findings_dir/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  : >"$log"
  # Seed files of the project start the corpus where a format needs more than random bytes.
  seeds="tests/fuzz/seeds/$target"
  [ -d "$seeds" ] || seeds=""
  echo "== $target for ${seconds}s"
  # libFuzzer stops at a finding; it starts again on the grown corpus until the time is up. The
  # report of each finding is kept beside its input, to tell where it lies.
  executions=0
  edges=0
  end=$((SECONDS + seconds))
  while [ $SECONDS -lt $end ]; do
    run="$findings/run.log"
    finished=0
    "$build/tests/fuzz/$target" -max_total_time=$((end - SECONDS)) -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
      "$corpus" $seeds >"$run" 2>&1 && finished=1
    cat "$run" >>"$log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run" | tail -1)
    executions=$((executions + ${runs:-0}))
    cov=$(grep -oE ' cov: [0-9]+' "$run" | tail -1 | grep -oE '[0-9]+' || true)
    [ "${cov:-0}" -gt $edges ] && edges=$cov
    artifact=$(sed -n 's/.*Test unit written to //p' "$run" | tail -1)
    if [ -n "$artifact" ]; then
      mv "$run" "$artifact.log"
    elif [ $finished -eq 0 ]; then
      echo "$target stopped without leaving its input; see $log"
      break
    fi
    [ $finished -eq 1 ] && break
  done
  rm -f "$findings/run.log"
  found=$(find "$findings" -type f ! -name '*.log' | wc -l)
  summary+=("$(printf '%-24s %10s runs %6s edges %5s findings' "$target" "$executions" "$edges" \
    "$found")")
done

echo
echo "== Summary (${seconds}s each; logs in $build/logs/, findings in $findings_dir/)"
printf '%s\n' "${summary[@]}"
status=0
for target in "${targets[@]}"; do
  files=$(find "$findings_dir/$target" -type f ! -name '*.log' | sort)
  [ -z "$files" ] && continue
  echo
  echo "== Findings of $target"
  ours=0
  theirs=0
  while read -r file; do
    if [ "$(origin "$file.log")" = ours ]; then
      echo "ours: $file"
      ours=$((ours + 1))
    else
      echo "$file" >>"$findings_dir/$target.freexl"
      theirs=$((theirs + 1))
    fi
  done <<<"$files"
  if [ $theirs -gt 0 ]; then
    echo "inside FreeXL: $theirs, listed in $findings_dir/$target.freexl"
  fi
  if [ $ours -gt 0 ]; then status=1; fi
done
if [ $status -eq 0 ]; then echo && echo "No finding in our code."; fi
exit $status
