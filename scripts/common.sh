# Shared by run.sh and test.sh: install what is missing, then configure and build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Parallel jobs: JOBS when set, else one per core this process may use.
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

vaspen_install() {
  bash "$ROOT/scripts/install-deps.sh"
}

# vaspen_configure BUILD_DIR [cmake options...]
vaspen_configure() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}

# vaspen_build BUILD_DIR [cmake options...]: configures and builds every target.
vaspen_build() {
  local dir="$1"; shift
  vaspen_configure "$dir" "$@" && cmake --build "$dir" -j "$JOBS"
}
