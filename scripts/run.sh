#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vaspen.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
vaspen_install
vaspen_build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$ROOT/build/src/Vaspen" "$@"
