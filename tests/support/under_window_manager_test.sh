#!/usr/bin/env bash
# under_window_manager_test.sh: the window-manager stage's wrapper ends
# everything it started, however it is stopped. It runs a program that ends
# when asked, while a child of the program ignores SIGTERM and keeps writing
# into the run's folder. The wrapper is stopped by SIGTERM, by SIGTERM again
# while it clears up, by SIGINT and by its own limit. Each time it must end
# with the status of its stop, leave no process of the run behind and have
# removed its folder; and its notes must show each group of processes asked
# to end, killed only once its grace of ten seconds was over by the wrapper's
# own clock and at the first look after that, and ended, one group after the
# other, the program's first. The notes' times are the wrapper's own, so the
# grace is judged apart from how busy the machine is.
# Every wait here is a count of short sleeps, which a busy machine stretches
# as it stretches the wrapper's own steps; it only tells a hang.
set -euo pipefail
wrapper="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/under_window_manager.sh"
scratch="$(mktemp -d)"

# start_of PID: when the process started (in clock ticks since boot), or
# nothing where it is gone.
start_of() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
  # The fields after the command's name, which may hold spaces.
  read -r -a stat <<<"${stat##*) }"
  echo "${stat[19]}"
}

# runs PID START: whether the process that started at START still runs. Its
# start and its state are read at once: one that ended and only waits to be
# reaped does not run, and may be reaped between two reads.
runs() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  read -r -a stat <<<"${stat##*) }"
  [ "${stat[19]}" = "$2" ] && [[ "${stat[0]}" != [ZX] ]]
}

# What this check ends itself should a wrapper not have, as PID:START, so
# that a number the system gave again to another process is never touched.
left_running=()
end_left_running() {
  local entry
  for entry in "${left_running[@]}"; do
    if [ -n "${entry#*:}" ] && [ "$(start_of "${entry%%:*}")" = "${entry#*:}" ]; then
      kill -KILL "${entry%%:*}" 2>/dev/null || true
    fi
  done
  left_running=()
}
finish() {
  end_left_running
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP

# The program under the wrapper ($1: this check's folder). It ends on
# SIGTERM; its child ignores SIGTERM and keeps writing into the run's folder.
# Once both run, it names itself, the child and the X server, each with its
# start, read while all three certainly run.
program='start_of() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
  read -r -a stat <<<"${stat##*) }"
  echo "${stat[19]}"
}
trap "exit 0" TERM
( trap "" TERM; while :; do mkdir -p "$TMPDIR/alive" && touch "$TMPDIR/alive/file"; sleep 0.1; done ) &
named=""
for process in $$ $! $(pgrep -x -P "$PPID" Xvfb); do named+="$process:$(start_of "$process") "; done
echo "$named" >"$1/pids.new" && mv "$1/pids.new" "$1/pids"
while :; do sleep 0.1; done'

# The limit of the run stopped by it, at first.
LIMIT=30
# Looks, of a tenth of a second each at the least, that the check waits for
# the program to start and for the wrapper to end once stopped (beside its
# limit): the wrapper's own waits after a stop end by the clock within 40 s.
LOOKS=600
# Runs of a case whose stop missed what it aims at (the limit before the
# program started, the second SIGTERM after the clearing up).
ATTEMPTS=3

failures=0
fail() {
  echo "FAIL ($case): $*" >&2
  failures=$((failures + 1))
}

# await LOOKS CHECK...: waits until CHECK succeeds, LOOKS looks at most;
# fails where it never did.
await() {
  local looks="$1" i
  shift
  for ((i = 0; i < looks; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}
ended() { ! kill -0 "$run" 2>/dev/null; }
started_or_ended() { [ -s "$scratch/pids" ] || ended; }
asked_the_program_or_ended() {
  grep -q '^under_window_manager: the program (group [0-9]*): SIGTERM at ' "$log" || ended
}

# microseconds TIME: a time in seconds with six decimals, in microseconds.
microseconds() { echo "${1//[!0-9]/}"; }

# judge_notes: the wrapper's notes in $log must show one group after the
# other, the program's first, each asked to end, killed (the program's group
# always, as its child ignores SIGTERM) only once its grace was over and at
# its first look after that, and ended. Prints each fault.
judge_notes() {
  sed -n 's/^under_window_manager: \(.*\) (group \([0-9]*\)): \([a-zA-Z ]*\) at \([0-9.]*\)\(.*\)$/\2|\3|\4|\5|\1/p' \
    "$log" | awk -F'|' -v grace=10000000 '
    function us(text) { gsub(/[^0-9]/, "", text); return text + 0 }
    function after(time) { return sprintf("%.6f s after it was asked to end", (time - asked) / 1e6) }
    { group = $1; event = $2; at = us($3); name = $5 }
    event == "SIGTERM" {
      if (current == "" && name != "the program") print name ": asked to end before the program"
      if (current != "" && !ended) print name ": asked to end before " current_name " ended"
      current = group; current_name = name; asked = at; ended = 0
      if (name == "the program") program_asked = 1
      next
    }
    group != current { print name ": " event " outside its turn"; next }
    event == "SIGKILL" {
      if (name == "the program") program_killed = 1
      if (at - asked < grace) print name ": killed " after(at) ", within its grace"
      if (match($4, /last found running at [0-9.]+/) && us(substr($4, RSTART, RLENGTH)) - asked >= grace)
        print name ": still looked at " after(us(substr($4, RSTART, RLENGTH))) ", its grace over"
      next
    }
    event == "ended" { ended = 1; next }
    { print name ": " event }
    END {
      if (!program_asked) print "the program: never asked to end"
      else if (!program_killed) print "the program: not killed, though its child ignores SIGTERM"
      if (current != "" && !ended) print current_name ": its end is not noted"
    }'
}

# kill_time NAME: when the wrapper noted killing the group of that name, in
# microseconds, or nothing.
kill_time() {
  local at
  at="$(sed -n "s/^under_window_manager: $1 (group [0-9]*): SIGKILL at \([0-9.]*\),.*/\1/p" "$log")"
  [ -z "$at" ] || microseconds "$at"
}

# run_case CASE EXPECTED_STATUS [LIMIT]: runs the wrapper, stops it as CASE
# says ("term": SIGTERM once the program runs; "again": the same, and SIGTERM
# again once it asked the program to end; "int": SIGINT once the program
# runs; "limit": its own limit of LIMIT seconds), and judges the end. Returns
# 2 where the stop missed what it aims at, to be run again.
run_case() {
  case="$1"
  log="$scratch/$case.log"
  local expected="$2" limit="${3:-}" work="$scratch/run-$1" options=() status=0 before="$failures"
  rm -f "$scratch/pids"
  [ -n "$limit" ] && options=(--limit "$limit")
  local start="$SECONDS"
  # A command started in the background of a script ignores SIGINT unless
  # told otherwise.
  env --default-signal=INT bash "$wrapper" --wm none --work "$work" "${options[@]}" 640x480 -- \
    bash -c "$program" program "$scratch" >"$log" 2>&1 &
  run="$!"
  left_running+=("$run:$(start_of "$run")")
  await "$LOOKS" started_or_ended || true
  if [ ! -s "$scratch/pids" ]; then
    if ended; then wait "$run" || status=$?; fi
    if [ "$case" = limit ] && [ "$status" -eq 124 ]; then
      echo "retry ($case): the limit of $limit s came before the program started" >&2
      return 2
    fi
    fail "the program did not start"
    cat "$log" >&2
    end_left_running
    return 0
  fi
  # What the run started and keeps: the program, its child and the X server.
  local named=() second=''
  read -r -a named <"$scratch/pids"
  left_running+=("${named[@]}")
  case "$case" in
    term) kill -TERM "$run" ;;
    int) kill -INT "$run" ;;
    again)
      kill -TERM "$run"
      await "$LOOKS" asked_the_program_or_ended || true
      second="$(microseconds "$EPOCHREALTIME")"
      kill -TERM "$run" 2>/dev/null || second=''
      ;;
  esac
  if ! await $((LOOKS + 10 * ${limit:-0})) ended; then
    fail "the wrapper did not end"
    cat "$log" >&2
    end_left_running
    return 0
  fi
  wait "$run" || status=$?
  if [ "$case" = again ]; then
    local killed
    killed="$(kill_time "the program")"
    if [ -n "$killed" ] && { [ -z "$second" ] || [ "$second" -ge "$killed" ]; }; then
      echo "retry ($case): the second SIGTERM came after the wrapper killed the program" >&2
      end_left_running
      return 2
    fi
  fi
  [ "$status" -eq "$expected" ] || fail "ended with status $status, not $expected"
  [ -z "$limit" ] || [ $((SECONDS - start)) -ge "$limit" ] ||
    fail "ended after $((SECONDS - start)) s, before its limit"
  local fault
  while IFS= read -r fault; do fail "$fault"; done < <(judge_notes)
  local entry process
  for entry in "${named[@]}"; do
    process="${entry%%:*}"
    # One whose start could not be read had ended before.
    if [ -n "${entry#*:}" ] && runs "$process" "${entry#*:}"; then
      fail "process $process ($(ps -o args= -p "$process")) left running"
    fi
  done
  [ ! -e "$work" ] || fail "its folder $work is left: $(ls -A "$work")"
  [ "$failures" -eq "$before" ] || cat "$log" >&2
  end_left_running
}

# check CASE EXPECTED_STATUS: runs the case, again where its stop missed
# (the limit, for the case of the limit, doubled each time).
check() {
  local attempt outcome limit=''
  [ "$1" = limit ] && limit="$LIMIT"
  for ((attempt = 1; attempt <= ATTEMPTS; attempt++)); do
    outcome=0
    run_case "$1" "$2" $limit || outcome=$?
    [ "$outcome" -eq 2 ] || return 0
    [ -z "$limit" ] || limit=$((limit * 2))
  done
  case="$1"
  fail "its stop missed what it aims at in each of $ATTEMPTS runs"
}

check term 143
check again 143
check int 130
check limit 124
[ "$failures" -eq 0 ] || exit 1
echo "the wrapper ended what it started, stopped by SIGTERM, twice, by SIGINT and by its limit"
