#!/usr/bin/env bash
# Installs what is missing, builds the program alone (its libraries and the
# help texts beside it; the tests and benchmarks are the test command's), and
# starts Vaspen.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
vaspen_install
vaspen_configure "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$ROOT/build" -j "$JOBS" --target Vaspen
exec "$ROOT/build/src/Vaspen" "$@"
