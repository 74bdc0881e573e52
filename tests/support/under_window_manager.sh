#!/usr/bin/env bash
# under_window_manager.sh WIDTHxHEIGHT PROGRAM [ARGS...]
# Runs PROGRAM on Qt's X11 platform in an X server of its own (Xvfb) with a
# screen of the given size and the openbox window manager, so that it meets
# a window manager's framing and placement as a user's desktop has them.
# The waits below only stop a hang; they never decide a verdict.
set -euo pipefail
size="$1"
shift

work="$(mktemp -d)"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# wait_for FILE WHAT: waits until FILE exists and is not empty.
wait_for() {
  local i
  for ((i = 0; i < 600; i++)); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  echo "under_window_manager: $2 did not start" >&2
  [ -s "$work/x.log" ] && cat "$work/x.log" >&2
  return 1
}

# Xvfb picks a free display and writes its number on descriptor 3.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >"$work/x.log" 2>&1 &
pids+=("$!")
wait_for "$work/display" "Xvfb"
display=":$(head -n 1 "$work/display")"

# openbox runs its start-up command once it manages the screen.
DISPLAY="$display" openbox --startup "sh -c 'echo ready >$work/wm'" >"$work/wm.log" 2>&1 &
pids+=("$!")
wait_for "$work/wm" "openbox"

echo "under_window_manager: $size on display $display with openbox"
DISPLAY="$display" QT_QPA_PLATFORM=xcb VASPEN_WM_SCREEN="$size" "$@"
