#!/usr/bin/env bash
# under_window_manager.sh WIDTHxHEIGHT [SCALE] -- PROGRAM [ARGS...]
# Runs PROGRAM on Qt's X11 platform in an X server of its own (Xvfb) with a
# screen of the given size and the openbox window manager, so that it meets
# a window manager's framing and placement as a user's desktop has them.
# SCALE (1 when not given) is Qt's scale factor, as a laptop screen set to
# 150 per cent has it. openbox and PROGRAM run with a home of their own, so
# that no user's settings decide the outcome. The waits below only stop a
# hang; they never decide a verdict.
set -euo pipefail
size="$1"
shift
scale=1
if [ "$1" != "--" ]; then
  scale="$1"
  shift
fi
[ "$1" = "--" ] || { echo "usage: $0 WIDTHxHEIGHT [SCALE] -- PROGRAM [ARGS...]" >&2; exit 2; }
shift

work="$(mktemp -d)"
mkdir -p "$work/home"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Stopped from outside (CTest's time-out, a terminal closing), the program
# under test goes too.
trap 'exit 143' TERM
trap 'exit 129' HUP
trap 'exit 130' INT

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
HOME="$work/home" DISPLAY="$display" \
  openbox --startup "sh -c 'echo ready >$work/wm'" >"$work/wm.log" 2>&1 &
pids+=("$!")
wait_for "$work/wm" "openbox"

echo "under_window_manager: $size at scale $scale on display $display with openbox"
# In the background, so that a signal reaches this script while it waits.
HOME="$work/home" DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
  VASPEN_WM_SCREEN="$size" VASPEN_WM_SCALE="$scale" "$@" &
pids+=("$!")
status=0
wait "$!" || status=$?
exit "$status"
