#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, the
# Windows compile check of every source, the core and its tests again under
# AddressSanitizer and UBSan, and the fuzz targets for a bounded time.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
vaspen_install

vaspen_build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$ROOT/build" --output-on-failure -j "$JOBS"

bash "$ROOT/scripts/windows-syntax-check.sh" "$ROOT/build"

vaspen_build "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVASPEN_SANITIZE=ON -DVASPEN_BUILD_BENCH=OFF
# The timed crash kills already ran above; here a few suffice to run the
# children under the sanitizers too.
VASPEN_CRASH_TRIALS=3 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
  ctest --test-dir "$ROOT/build-asan" --output-on-failure -j "$JOBS"

bash "$ROOT/scripts/fuzz.sh" "$ROOT/build-fuzz" 20
