#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in BUILD_DIR and runs each one for
# SECONDS (default 20) from its seed corpus in fuzz/<name>/corpus. Fails on
# any crash, hang (an input slower than 10 s), memory blow-up or sanitizer
# report; the reproducing input is kept in BUILD_DIR/artifacts.
# Usage: fuzz.sh BUILD_DIR [SECONDS]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$1"
seconds="${2:-20}"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DVASPEN_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$jobs"

mkdir -p "$dir/artifacts"
# The targets run side by side, each for the whole time.
names=()
pids=()
for corpus in "$ROOT"/fuzz/*/corpus; do
  name="$(basename "$(dirname "$corpus")")"
  # New inputs go to a scratch folder; the committed seeds stay as they are.
  mkdir -p "$dir/work/$name"
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$dir/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/$name-" \
      "$dir/work/$name" "$corpus" >"$dir/$name.log" 2>&1 &
  names+=("$name")
  pids+=("$!")
done

failed=0
for i in "${!pids[@]}"; do
  name="${names[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/$name.log" | grep -o '[0-9]*$') runs, no finding"
  else
    echo "fuzz $name: FAILED" >&2
    tail -n 60 "$dir/$name.log" >&2
    failed=1
  fi
done
exit "$failed"
