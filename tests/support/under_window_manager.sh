#!/usr/bin/env bash
# under_window_manager.sh [--wm openbox|fluxbox|icewm|none] [--work DIR] [--limit SECONDS]
#                         WIDTHxHEIGHT [SCALE] -- PROGRAM [ARGS...]
# Runs PROGRAM on Qt's X11 platform in an X server of its own (Xvfb) with a
# screen of the given size and a window manager (openbox unless --wm names
# another; none for a bare X server, as a desktop with no window manager, or
# one that ignores a window's requests, has it), so that it meets a window
# manager's framing and placement as a user's desktop has them. SCALE (1 when not given) is Qt's scale factor, as
# a laptop screen set to 150 per cent has it. The window manager and PROGRAM
# run with a home, configuration, runtime and temporary folder of their own,
# inside DIR (a new temporary folder when not given; emptied first, and
# removed at the end), so that no user's settings decide the outcome and
# nothing is left behind. Each window manager takes its own maximise command
# (what its title bar's button runs) from the key F12 as well.
# PROGRAM is stopped after SECONDS (no limit when not given), so that this
# script, not a harder kill from outside, ends a run that hangs and clears up.
# The waits below only stop a hang; they never decide a verdict.
set -euo pipefail
usage() {
  echo "usage: $0 [--wm openbox|fluxbox|icewm|none] [--work DIR] [--limit SECONDS]" \
    "WIDTHxHEIGHT [SCALE] -- PROGRAM [ARGS...]" >&2
  exit 2
}
wm=openbox
work=
limit=
while [ $# -ge 2 ]; do
  case "$1" in
    --wm) wm="$2" ;;
    --work) work="$2" ;;
    --limit) limit="$2" ;;
    *) break ;;
  esac
  shift 2
done
case "$wm" in openbox | fluxbox | icewm | none) ;; *) usage ;; esac
[ $# -ge 1 ] || usage
size="$1"
shift
scale=1
if [ $# -ge 1 ] && [ "$1" != "--" ]; then
  scale="$1"
  shift
fi
[ "${1:-}" = "--" ] || usage
shift

if [ -n "$work" ]; then
  # What a run killed from outside left there.
  rm -rf "$work"
  mkdir -p "$work"
  work="$(cd "$work" && pwd)"
else
  work="$(mktemp -d)"
fi
mkdir -p "$work/home" "$work/config" "$work/tmp" "$work/runtime"
chmod 700 "$work/runtime"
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

show_logs() {
  local log
  for log in "$work/x.log" "$work/wm.log"; do
    [ -s "$log" ] && cat "$log" >&2
  done
  return 0
}

# started WHAT [--while PID] CHECK...: waits until CHECK succeeds; returns 2
# at once should PID end first.
started() {
  local what="$1" watched="" i
  shift
  if [ "$1" = --while ]; then
    watched="$2"
    shift 2
  fi
  for ((i = 0; i < 600; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    [ -n "$watched" ] && ! kill -0 "$watched" 2>/dev/null && return 2
    sleep 0.1
  done
  echo "under_window_manager: $what did not start" >&2
  show_logs
  return 1
}

# The environment of the window manager and of the program.
own() {
  env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" \
    DISPLAY="$display" "$@"
}

# Each window manager's configuration: its own maximise command on F12.
case "$wm" in
  fluxbox)
    # The default style calls a wallpaper setter that is not installed, which
    # opens a message window of its own; a plain style does not.
    mkdir -p "$work/home/.fluxbox"
    printf '%s\n' 'session.styleFile: /usr/share/fluxbox/styles/bloe' \
      'session.configVersion: 13' 'session.keyFile: ~/.fluxbox/keys' >"$work/home/.fluxbox/init"
    printf 'F12 :Maximize\n' >"$work/home/.fluxbox/keys"
    ;;
  openbox)
    mkdir -p "$work/config/openbox"
    sed 's#<keyboard>#<keyboard><keybind key="F12"><action name="ToggleMaximize"/></keybind>#' \
      /etc/xdg/openbox/rc.xml >"$work/config/openbox/rc.xml"
    ;;
  icewm)
    mkdir -p "$work/home/.icewm"
    printf 'KeyWinMaximize="F12"\n' >"$work/home/.icewm/preferences"
    ;;
esac

# The window manager manages the screen once it names its check window and
# has worked out the free area.
managed() {
  local root
  root="$(own xprop -root _NET_SUPPORTING_WM_CHECK _NET_WORKAREA)" || return 1
  grep -q 'window id #' <<<"$root" && grep -q '_NET_WORKAREA(CARDINAL) =' <<<"$root"
}

# Xvfb picks a free display and writes its number on descriptor 3.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >"$work/x.log" 2>&1 &
pids+=("$!")
started Xvfb test -s "$work/display"
display=":$(head -n 1 "$work/display")"

# A fresh Xvfb, with other servers starting beside it, may close a client's
# connection unanswered: a window manager that could not connect ends, and
# is started again.
if [ "$wm" != none ]; then
  for attempt in 1 2 3; do
    own "$wm" >>"$work/wm.log" 2>&1 &
    wm_pid="$!"
    pids+=("$wm_pid")
    outcome=0
    started "$wm" --while "$wm_pid" managed || outcome=$?
    [ "$outcome" -eq 0 ] && break
    [ "$outcome" -eq 1 ] && exit 1
    echo "under_window_manager: $wm ended before it managed the screen" >&2
    if [ "$attempt" -eq 3 ]; then
      show_logs
      exit 1
    fi
  done
fi

echo "under_window_manager: $size at scale $scale on display $display with $wm"
# In the background, so that a signal reaches this script while it waits.
stop=()
[ -n "$limit" ] && stop=(timeout -k 10 "$limit")
own QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" VASPEN_WM="$wm" VASPEN_WM_SCREEN="$size" \
  VASPEN_WM_SCALE="$scale" "${stop[@]}" "$@" &
pids+=("$!")
status=0
wait "$!" || status=$?
[ "$status" -eq 124 ] && echo "under_window_manager: stopped after $limit s" >&2
exit "$status"
