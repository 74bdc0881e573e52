#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build and
# one short run of each benchmark program, the Windows compile check of every
# source, the core and its tests again under AddressSanitizer and UBSan, and
# the fuzz targets for a bounded time. Every stage runs even when an earlier
# one failed; the run fails when any stage did, and its end names them.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
vaspen_install

failed=()

# stage NAME COMMAND...: runs COMMAND with errexit on, in a subshell, and
# notes NAME when it fails.
stage() {
  local name="$1"; shift
  local start="$SECONDS"
  echo "=== $name"
  set +e
  (set -e; "$@")
  local status=$?
  set -e
  if [ "$status" -eq 0 ]; then
    echo "=== $name: passed in $((SECONDS - start)) s"
  else
    echo "=== $name: FAILED (status $status) after $((SECONDS - start)) s" >&2
    failed+=("$name")
  fi
}

# Each program in BUILD_DIR/bench, once at its smallest size. The limit only
# stops a hang: a smoke run takes seconds.
run_benchmarks() {
  local dir="$1/bench" logs="$1/bench-smoke" status=0 program name start
  mkdir -p "$logs"
  local programs=()
  mapfile -t programs < <(find "$dir" -maxdepth 1 -type f -executable | sort)
  [ "${#programs[@]}" -gt 0 ] || { echo "no benchmark programs in $dir" >&2; return 1; }
  for program in "${programs[@]}"; do
    name="$(basename "$program")"
    start="$SECONDS"
    if VASPEN_BENCH_SMOKE=1 QT_QPA_PLATFORM=offscreen timeout 900 "$program" >"$logs/$name.log" 2>&1; then
      echo "bench $name: passed in $((SECONDS - start)) s"
    else
      echo "bench $name: FAILED with status $? (log: $logs/$name.log)" >&2
      tail -n 40 "$logs/$name.log" >&2
      status=1
    fi
  done
  return "$status"
}

# run_ctest BUILD_DIR: every test of the build, JOBS at a time, of which at
# most half (and at least one) kill tests (see tests/CMakeLists.txt).
run_ctest() {
  local slots_file="$1/kill-slots.json"
  local slots=$((JOBS / 2 > 1 ? JOBS / 2 : 1))
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"kill": [{"id": "0", "slots": %d}]}]}\n' \
    "$slots" >"$slots_file"
  ctest --test-dir "$1" --output-on-failure -j "$JOBS" --resource-spec-file "$slots_file"
}

sanitizer_tests() {
  vaspen_build "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVASPEN_SANITIZE=ON \
    -DVASPEN_BUILD_BENCH=OFF
  # The timed crash kills already ran above; here a few suffice to run the
  # children under the sanitizers too.
  VASPEN_CRASH_TRIALS=3 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ASAN_OPTIONS=detect_leaks=1 run_ctest "$ROOT/build-asan"
}

stage "normal build" vaspen_build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${#failed[@]}" -eq 0 ]; then
  stage "tests" run_ctest "$ROOT/build"
  stage "benchmarks" run_benchmarks "$ROOT/build"
fi
stage "Windows compile check" bash "$ROOT/scripts/windows-syntax-check.sh" "$ROOT/build"
stage "sanitizer build and tests" sanitizer_tests
stage "fuzzing" bash "$ROOT/scripts/fuzz.sh" "$ROOT/build-fuzz" 20

if [ "${#failed[@]}" -gt 0 ]; then
  echo "Failed stages:" >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "All stages passed in $SECONDS s."
