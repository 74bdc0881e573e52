#!/usr/bin/env bash
# under_window_manager.sh [--wm openbox|fluxbox|icewm|twm|none] [--never-maximise]
#                         [--gate GATE] [--work DIR] [--limit SECONDS]
#                         WIDTHxHEIGHT [SCALE] -- PROGRAM [ARGS...]
# Runs PROGRAM on Qt's X11 platform in an X server of its own (Xvfb) with a
# screen of the given size and a window manager (openbox unless --wm names
# another; twm, which knows no maximised state; none for a bare X server, as
# a desktop with no window manager has it), so that it meets a window
# manager's framing and placement as a user's desktop has them. With
# --never-maximise, openbox is set never to show the program's windows
# maximised, as a user sets it for an application. SCALE (1 when not given)
# is Qt's scale factor, as a laptop screen set to 150 per cent has it. The
# window manager and PROGRAM run with a home, configuration, runtime and
# temporary folder of their own, inside DIR (a new temporary folder when not
# given; emptied first, and removed at the end), so that no user's settings
# decide the outcome and nothing is left behind. Each window manager that
# maximises takes its own maximise command (what its title bar's button
# runs) from the key F12 as well. With --gate, the window manager reaches
# the X server through GATE (tests/support/bin/x_request_gate), which PROGRAM
# may tell, through the folder named in VASPEN_WM_GATE, to hold the window
# manager after a given request of its own. PROGRAM may also have the
# window manager replaced by another, or by none, through the folder named in
# VASPEN_WM_REPLACE (see replace_window_manager below).
# The whole run, the X server's and the window manager's start included,
# ends after SECONDS (no limit when not given), so that this script, not a
# harder kill from outside, ends a run that hangs and clears up. However the
# script is stopped (its limit, SIGTERM, SIGINT, SIGHUP), it ends PROGRAM and
# everything it started, waits for them, and only then removes its folder.
# It notes on its standard error, with the time by its own clock, when it
# asked each group of processes to end, killed it and found it ended.
# The waits below only stop a hang; they never decide a verdict.
set -euo pipefail
usage() {
  echo "usage: $0 [--wm openbox|fluxbox|icewm|twm|none] [--never-maximise] [--gate GATE]" \
    "[--work DIR] [--limit SECONDS]" \
    "WIDTHxHEIGHT [SCALE] -- PROGRAM [ARGS...]" >&2
  exit 2
}
wm=openbox
work=
limit=
never_maximise=
gate=
while [ $# -ge 1 ]; do
  case "$1" in
    --never-maximise)
      never_maximise=1
      shift
      continue
      ;;
    --wm) wm="$2" ;;
    --work) work="$2" ;;
    --gate) gate="$2" ;;
    --limit) limit="$2" ;;
    *) break ;;
  esac
  shift 2
done
case "$wm" in openbox | fluxbox | icewm | twm | none) ;; *) usage ;; esac
[ -z "$gate" ] || [ "$wm" != none ] || usage
[ -z "$never_maximise" ] || [ "$wm" = openbox ] || usage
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

# The moment the run ends at the latest, in this shell's seconds.
deadline=
[ -n "$limit" ] && deadline=$((SECONDS + limit))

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

# Each command started runs in a process group of its own, named by its
# first process: the group is signalled whole, so that nothing a command
# started itself is left behind. `names` says what each group is.
groups=()
names=()
# launch NAME COMMAND...: starts COMMAND in the background in a group of its
# own and sets `launched` to its process (and group) id.
launch() {
  names+=("$1")
  shift
  # Not a group's leader here, setsid makes the new group in this very
  # process: the id is the command's own.
  setsid "$@" &
  launched="$!"
  groups+=("$launched")
}

# running GROUP: whether a process of the group still runs. One that ended
# and only waits to be reaped does not: where nothing reaps orphans, it
# never goes.
running() {
  ps -e -o pgid=,stat= | awk -v group="$1" '$1 == group && $2 !~ /^Z/ { found = 1 }
    END { exit !found }'
}

# The time a group has to end once asked, by the clock, in microseconds: a
# busy machine makes each look at the group longer, not the grace.
GRACE=10000000

# tick: sets `now` to the clock in microseconds and `now_text` to it in
# seconds.
tick() {
  now="${EPOCHREALTIME//[!0-9]/}"
  printf -v now_text '%d.%06d' $((now / 1000000)) $((now % 1000000))
}

# note TEXT: tells what was done on the standard error, never failing: the
# reader may be gone while the run is stopped.
note() {
  echo "under_window_manager: $*" >&2 || true
}

# stop_group ID NAME: ends every process of the group, asked first and killed
# once its grace is over, and waits until each has ended, its first process
# reaped; notes each step with its time.
stop_group() {
  local group="$1" what="$2 (group $1)" asked killed looked='' ended=''
  kill -TERM -- "-$group" 2>/dev/null || true
  tick
  asked="$now"
  note "$what: SIGTERM at $now_text"
  while :; do
    tick
    [ $((now - asked)) -lt "$GRACE" ] || break
    if ! running "$group"; then
      ended=1
      break
    fi
    looked="$now_text"
    sleep 0.1
  done
  if [ -z "$ended" ]; then
    note "$what: SIGKILL at $now_text, its grace over${looked:+ (last found running at $looked)}"
    kill -KILL -- "-$group" 2>/dev/null || true
    # A killed process ends at once, unless it waits on a device.
    killed="$now"
    while [ $((now - killed)) -lt "$GRACE" ] && running "$group"; do
      sleep 0.05
      tick
    done
  fi
  wait "$group" 2>/dev/null || true
  tick
  if running "$group"; then
    note "$what: still running at $now_text"
  else
    note "$what: ended at $now_text"
  fi
}

cleanup() {
  # A second signal does not cut the clearing up short, nor does a reader of
  # the notes that is gone.
  trap '' TERM INT HUP PIPE
  local i
  # The program first, while its X server still runs; then the rest, the
  # latest started first.
  for ((i = ${#groups[@]} - 1; i >= 0; i--)); do stop_group "${groups[i]}" "${names[i]}"; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 129' HUP
trap 'exit 130' INT

# Seconds left of the run; a day where there is no limit.
left() {
  if [ -z "$deadline" ]; then echo 86400; else echo $((deadline - SECONDS)); fi
}

show_logs() {
  local log
  for log in "$work/x.log" "$work/wm.log"; do
    [ -s "$log" ] && cat "$log" >&2
  done
  return 0
}

# started WHAT [--while PID] CHECK...: waits until CHECK succeeds, a minute
# at most and never past the run's end; returns 2 at once should PID end
# first.
started() {
  local what="$1" watched="" i
  shift
  if [ "$1" = --while ]; then
    watched="$2"
    shift 2
  fi
  for ((i = 0; i < 600 && $(left) > 0; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    [ -n "$watched" ] && ! kill -0 "$watched" 2>/dev/null && return 2
    sleep 0.1
  done
  echo "under_window_manager: $what did not start" >&2
  show_logs
  return 1
}

# The environment of the window manager and of the program, once the X
# server's display is known.
own_environment() {
  OWN=(env HOME="$work/home" XDG_CONFIG_HOME="$work/config"
    XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
    XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" DISPLAY="$1")
}

# Each window manager's configuration: its own maximise command on F12.
configure() {
  case "$1" in
    fluxbox)
      # The default style calls a wallpaper setter that is not installed, which
      # opens a message window of its own; a plain style does not.
      mkdir -p "$work/home/.fluxbox"
      printf '%s\n' 'session.styleFile: /usr/share/fluxbox/styles/bloe' \
        'session.configVersion: 13' 'session.keyFile: ~/.fluxbox/keys' >"$work/home/.fluxbox/init"
      # Its own keys replace the default ones: a window moved by its title bar
      # needs its line too.
      printf '%s\n' 'F12 :Maximize' 'OnTitlebar Move1 :StartMoving' >"$work/home/.fluxbox/keys"
      ;;
    openbox)
      mkdir -p "$work/config/openbox"
      local rule=
      # As a user sets it for an application: its windows are never shown
      # maximised, whatever they ask.
      [ -n "$never_maximise" ] &&
        rule='<application type="normal"><maximized>no</maximized></application>'
      sed -e 's#<keyboard>#<keyboard><keybind key="F12"><action name="ToggleMaximize"/></keybind>#' \
        -e "s#^<applications>#<applications>$rule#" \
        /etc/xdg/openbox/rc.xml >"$work/config/openbox/rc.xml"
      ;;
    icewm)
      mkdir -p "$work/home/.icewm"
      printf 'KeyWinMaximize="F12"\n' >"$work/home/.icewm/preferences"
      ;;
    twm)
      # It has no maximised state. Each new window is placed where it falls,
      # rather than by the user's hand; a window is moved whole, as the other
      # window managers move it, without holding the X server the while.
      { cat /etc/X11/twm/system.twmrc; echo RandomPlacement; echo OpaqueMove; } >"$work/home/.twmrc"
      ;;
  esac
}
# Each, as the program may ask for another in the run's course.
for each in openbox fluxbox icewm twm; do configure "$each"; done

# The window manager WM manages the screen once its check window names
# itself (one that was killed leaves the root naming its own) and it has
# worked out the free area; twm, which announces nothing, once it has set the
# root's colour priorities, as it does right before it takes the screen.
managed() {
  local root check
  if [ "$1" = twm ]; then
    "${OWN[@]}" xprop -root _MIT_PRIORITY_COLORS | grep -q '_MIT_PRIORITY_COLORS(CARDINAL) ='
    return
  fi
  root="$("${OWN[@]}" xprop -root _NET_SUPPORTING_WM_CHECK _NET_WORKAREA)" || return 1
  grep -q '_NET_WORKAREA(CARDINAL) =' <<<"$root" || return 1
  check="$(sed -n 's/^_NET_SUPPORTING_WM_CHECK(WINDOW): window id # \(0x[0-9a-f]*\)$/\1/p' <<<"$root")"
  [ -n "$check" ] &&
    "${OWN[@]}" xprop -id "$check" _NET_SUPPORTING_WM_CHECK | grep -q "window id # $check\$"
}

# Xvfb picks a free display and writes its number on descriptor 3.
launch "the X server" Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >"$work/x.log" 2>&1
started Xvfb test -s "$work/display"
display=":$(head -n 1 "$work/display")"
own_environment "$display"

# The display the window manager reaches the X server by.
wm_display="$display"
if [ -n "$gate" ]; then
  mkdir -p "$work/gate"
  launch "the request gate" "$gate" "${display#:}" "$work/gate" >>"$work/wm.log" 2>&1
  started "the request gate" --while "$launched" test -s "$work/gate/display"
  wm_display="127.0.0.1:$(cat "$work/gate/display")"
fi

# start_window_manager WM: starts WM and waits until it manages the screen;
# its group is then `wm_group`. A fresh Xvfb, with other servers starting
# beside it, may close a client's connection unanswered: a window manager
# that could not connect ends, and is started again.
wm_group=
wm_name=
start_window_manager() {
  local attempt outcome
  # What a window manager before it left there is not its own.
  [ "$1" != twm ] || "${OWN[@]}" xprop -root -remove _MIT_PRIORITY_COLORS 2>/dev/null
  for attempt in 1 2 3; do
    launch "$1" "${OWN[@]}" DISPLAY="$wm_display" "$1" >>"$work/wm.log" 2>&1
    wm_group="$launched"
    wm_name="$1"
    outcome=0
    started "$1" --while "$launched" managed "$1" || outcome=$?
    [ "$outcome" -eq 0 ] && return 0
    [ "$outcome" -eq 1 ] && exit 1
    echo "under_window_manager: $1 ended before it managed the screen" >&2
  done
  show_logs
  exit 1
}
[ "$wm" = none ] || start_window_manager "$wm"

# The program may have the window manager replaced, as a user's session
# does: it writes a signal (TERM, or KILL, which leaves the window manager's
# properties behind) and the next window manager's name (or none) to
# $work/wm/request; the running one is stopped so, the next one started, and
# $work/wm/done counts the replacements made once the next one manages the
# screen.
mkdir -p "$work/wm"
replacements=0
replace_window_manager() {
  local signal next
  read -r signal next <"$work/wm/request" || true
  rm -f "$work/wm/request"
  case "$signal:$next" in
    TERM:openbox | TERM:fluxbox | TERM:icewm | TERM:twm | TERM:none) ;;
    KILL:openbox | KILL:fluxbox | KILL:icewm | KILL:twm | KILL:none) ;;
    *)
      echo "under_window_manager: no such replacement: $signal $next" >&2
      exit 2
      ;;
  esac
  if [ -n "$wm_group" ]; then
    kill "-$signal" -- "-$wm_group" 2>/dev/null || true
    stop_group "$wm_group" "$wm_name"
    wm_group=
  fi
  [ "$next" = none ] || start_window_manager "$next"
  replacements=$((replacements + 1))
  echo "$replacements" >"$work/wm/done.partial"
  mv "$work/wm/done.partial" "$work/wm/done"
}

echo "under_window_manager: $size at scale $scale on display $display with $wm"
launch "the program" "${OWN[@]}" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" VASPEN_WM="$wm" \
  VASPEN_WM_SCREEN="$size" VASPEN_WM_SCALE="$scale" VASPEN_WM_GATE="${gate:+$work/gate}" \
  VASPEN_WM_REPLACE="$work/wm" "$@"
program="$launched"
# Watched from here, not waited for: a signal or the run's end reaches this
# script at once.
while kill -0 "$program" 2>/dev/null; do
  if [ "$(left)" -le 0 ]; then
    echo "under_window_manager: stopped after $limit s" >&2
    exit 124
  fi
  [ ! -e "$work/wm/request" ] || replace_window_manager
  sleep 0.2
done
status=0
wait "$program" || status=$?
exit "$status"
