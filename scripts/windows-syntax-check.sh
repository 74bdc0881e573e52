#!/usr/bin/env bash
# Compiles every source under src/ for Windows with the mingw-w64 C++
# cross-compiler, syntax only, so that the Windows-only paths are never left
# unbuilt. The headers are the Linux build's: Qt, OpenSSL, ICU, and the
# SQLCipher amalgamation from BUILD_DIR's _deps. Only the library headers are
# offered to the cross-compiler (through a folder of links), never the rest
# of /usr/include, whose C library headers would shadow mingw's own.
# Usage: windows-syntax-check.sh BUILD_DIR
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$(cd "$1" && pwd)"
CXX="${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

sqlcipher="$BUILD_DIR/_deps/sqlcipher/sqlite3.h"
[ -f "$sqlcipher" ] || { echo "No SQLCipher header in $BUILD_DIR/_deps; build first." >&2; exit 1; }
qt="$(qtpaths6 --query QT_INSTALL_HEADERS)"
multiarch="$(gcc -print-multiarch)"

shim="$(mktemp -d)"
trap 'rm -rf "$shim"' EXIT
mkdir -p "$shim/openssl"
ln -s /usr/include/openssl/* "/usr/include/$multiarch/openssl/"* "$shim/openssl/"
ln -s /usr/include/unicode "$shim/unicode"
ln -s "$sqlcipher" "$shim/sqlite3.h"

flags=(-std=c++20 -fsyntax-only -Wall -Wextra
       -DUNICODE -D_UNICODE -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB
       -DSQLITE_HAS_CODEC -DSQLCIPHER_CRYPTO_OPENSSL
       -I"$ROOT/src"
       -isystem "$shim" -isystem "$qt" -isystem "$qt/QtCore" -isystem "$qt/QtGui"
       -isystem "$qt/QtWidgets")

export CXX
check_one() {
  "$CXX" "$@"
}
export -f check_one

cd "$ROOT"
find src -name '*.cpp' -print0 | sort -z |
  xargs -0 -n 1 -P "$JOBS" bash -c 'check_one "$@" || { echo "Windows compile failed: ${!#}" >&2; exit 255; }' _ "${flags[@]}"
echo "Windows syntax check passed: $(find src -name '*.cpp' | wc -l) sources."
