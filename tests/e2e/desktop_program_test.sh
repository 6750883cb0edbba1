#!/usr/bin/env bash
# The desktop program end to end, as a user runs it: on a virtual display with a window
# manager and a session bus of its own, on the demo video, with a fresh data folder. It starts
# and records, closing the window hides it while recording goes on, a second launch brings the
# window back and ends with 0, and SIGTERM ends the program with 0 after writing the day.
set -euo pipefail

program=$1
cli=$2
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
# Polls until the command succeeds; a guard against hanging, not a timing claim.
eventually() {
  local tries=$1; shift
  for ((i = 0; i < tries; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.25
  done
  return 1
}

display=":$((200 + $$ % 700))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
eventually 80 xdpyinfo -display "$display" || fail "the virtual display did not start"
export DISPLAY=$display QT_QPA_PLATFORM=xcb
openbox >"$work/wm.log" 2>&1 &
pids+=($!)
eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf done | "$cli" store set tr_onboarding_v1

visible_window() { xdotool search --onlyvisible --name '^Trellan$'; }
good_seconds() {
  "$cli" history --json 2>/dev/null | tr -d ' \n' | grep -o '"goodSeconds":[0-9.]*' | head -1 |
    cut -d: -f2
}
seconds_above() { local s; s=$(good_seconds); [ -n "$s" ] && [ "${s%.*}" -gt "$1" ]; }

"$program" --camera demo >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
eventually 120 visible_window || fail "the main window did not show"
# The start-up calibration on the demo video, then recorded seconds.
eventually 240 seconds_above 2 || fail "nothing was recorded: $(cat "$work/app.log")"

# The program is the one recorder of its store.
if "$cli" coach --store "$XDG_DATA_HOME/trellan/trellan.sqlite3" --frames "$work/none.jsonl" \
  2>"$work/coach.err"; then
  fail "a second recorder of the store was let in"
fi
grep -q "already recording" "$work/coach.err" || fail "no clear refusal: $(cat "$work/coach.err")"

# Closing the window hides it; the program goes on recording.
wmctrl -c Trellan
eventually 40 bash -c '! xdotool search --onlyvisible --name "^Trellan$"' ||
  fail "closing did not hide the main window"
kill -0 "$app" || fail "closing the main window ended the program"

# The demo video slumps from 12.5 s to 29 s: held past the nudge delay with the main window
# away, the nudge window (288 x 222) comes up and does not take the focus.
nudge_window() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    if xdotool getwindowgeometry "$id" | grep -q 'Geometry: 288x222'; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
eventually 240 nudge_window || fail "no nudge window while the main window was away"
nudge=$(nudge_window)
[ "$(xdotool getactivewindow 2>/dev/null || true)" != "$nudge" ] || fail "the nudge took the focus"
before=$(good_seconds)
eventually 120 seconds_above "${before%.*}" || fail "recording stopped with the window hidden"

# A second launch shows the running program's window and ends with 0.
"$program" --camera demo >"$work/second.log" 2>&1 || fail "the second launch did not exit 0"
eventually 40 visible_window || fail "the second launch did not bring the window back"

# SIGTERM: exit 0, with the day written.
kill -TERM "$app"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM ended the program with $status: $(cat "$work/app.log")"
seconds_above 0 || fail "the day's totals are not in the store"
echo "ok"
