#!/usr/bin/env bash
# under_window_manager_test.sh: the window-manager stage's wrapper ends
# everything it started, however it is stopped. It runs a program that
# ignores SIGTERM, as does a child the program starts, and that keeps writing
# into the run's folder; the wrapper is stopped once by SIGTERM and once by
# its own limit, which leaves ample time for the program to start. Each time
# it must end within its grace of ten seconds (plus room for a busy machine:
# the bound only tells a hang), leave no process of the run behind, and
# have removed its folder.
set -euo pipefail
wrapper="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/under_window_manager.sh"
scratch="$(mktemp -d)"
# What this check ends itself at its end, should a wrapper not have: every
# run's wrapper and what it started.
left_running=()
finish() {
  [ "${#left_running[@]}" -eq 0 ] || kill -KILL "${left_running[@]}" 2>/dev/null || true
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP

# The program under the wrapper: it and its child ignore SIGTERM, name
# themselves in $scratch/pids, and keep writing into the run's folder.
program='trap "" TERM
( while :; do sleep 0.1; done ) &
echo "$$ $!" >"$1/pids"
while :; do mkdir -p "$TMPDIR/alive" && touch "$TMPDIR/alive/file"; sleep 0.1; done'

# start_of PID: when the process started (in clock ticks since boot), or
# nothing where it is gone.
start_of() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
  # The fields after the command's name, which may hold spaces.
  read -r -a stat <<<"${stat##*) }"
  echo "${stat[19]}"
}

# The limit of the run stopped by it.
LIMIT=30

failures=0
fail() {
  echo "FAIL ($case): $*" >&2
  failures=$((failures + 1))
}

# check_run CASE STOP EXPECTED_STATUS LEAST_SECONDS: runs the wrapper, stops
# it as STOP says ("term": SIGTERM once the program runs; "limit": its own
# limit of LIMIT seconds), and judges the end.
check_run() {
  case="$1"
  local stop="$2" expected="$3" least="$4" work="$scratch/run-$1" options=() i
  rm -f "$scratch/pids"
  [ "$stop" = limit ] && options=(--limit "$LIMIT")
  local start="$SECONDS"
  bash "$wrapper" --wm none --work "$work" "${options[@]}" 640x480 -- \
    bash -c "$program" program "$scratch" >"$scratch/$case.log" 2>&1 &
  local run="$!"
  left_running+=("$run")
  for ((i = 0; i < 600; i++)); do
    [ -s "$scratch/pids" ] && break
    sleep 0.1
  done
  [ -s "$scratch/pids" ] || { fail "the program did not start"; cat "$scratch/$case.log" >&2; }
  # What the run started and keeps: the program, its child and the X server.
  local processes=()
  read -r -a processes <"$scratch/pids" || true
  mapfile -t -O "${#processes[@]}" processes < <(pgrep -x -P "$run" Xvfb)
  left_running+=("${processes[@]}")
  # Each with its start, so that a number the system gives again later is
  # not taken for it.
  local process started=()
  for process in "${processes[@]}"; do started+=("$process:$(start_of "$process")"); done
  [ "$stop" = term ] && kill -TERM "$run"
  # The wrapper's grace, its limit and room for a busy machine.
  local until=$((SECONDS + LIMIT + 10 + 60))
  while [ "$SECONDS" -lt "$until" ] && kill -0 "$run" 2>/dev/null; do sleep 0.1; done
  if kill -0 "$run" 2>/dev/null; then
    fail "the wrapper did not end"
    return
  fi
  local status=0
  wait "$run" || status=$?
  [ "$status" -eq "$expected" ] || fail "ended with status $status, not $expected"
  [ $((SECONDS - start)) -ge "$least" ] || fail "ended after $((SECONDS - start)) s, before its limit"
  local entry
  for entry in "${started[@]}"; do
    process="${entry%%:*}"
    # A process that ended, waiting only to be reaped, counts as gone.
    if [ "$(start_of "$process")" = "${entry#*:}" ] &&
      [[ "$(ps -o stat= -p "$process")" != Z* ]]; then
      fail "process $process ($(ps -o args= -p "$process")) left running"
    fi
  done
  [ ! -e "$work" ] || fail "its folder $work is left: $(ls -A "$work")"
}

check_run term term 143 0
check_run limit limit 124 "$LIMIT"
[ "$failures" -eq 0 ] || exit 1
echo "the wrapper ended what it started, stopped by SIGTERM and by its limit"
