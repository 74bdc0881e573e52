#!/usr/bin/env bash
# Fetches the pinned SQLCipher amalgamation from the npm registry into DEST,
# verifies the package integrity and unpacks only the amalgamation.
# Usage: fetch-sqlcipher.sh DEST
set -euo pipefail

dest="$1"
package="@journeyapps/sqlcipher@6.0.0"
integrity="sha512-YmWSQIR4cnv+5L38lYJoS/dIF/+bEZBaACATbeTyq4XKjMHcxdIlFnElBLiIqa9rwseOIimIYjudgOOCovud3Q=="
inner="package/deps/sqlcipher-amalgamation"

if [ -f "$dest/sqlite3.c" ] && [ -f "$dest/sqlite3.h" ] && [ -f "$dest/.verified" ]; then
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack "$package" --silent >/dev/null)
tarball="$(ls "$work"/*.tgz)"
actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
if [ "$actual" != "$integrity" ]; then
  echo "SQLCipher package integrity mismatch: $actual" >&2
  exit 1
fi

mkdir -p "$work/x"
tar -xzf "$tarball" -C "$work/x" "$inner/sqlite3.c" "$inner/sqlite3.h" "$inner/VERSION.txt"
mkdir -p "$dest"
cp "$work/x/$inner/sqlite3.c" "$work/x/$inner/sqlite3.h" "$work/x/$inner/VERSION.txt" "$dest/"
touch "$dest/.verified"
