#!/usr/bin/env bash
# The desktop program end to end, as a user runs it: on a virtual display with a window
# manager and a session bus of its own, on the demo video, with a fresh data folder. It starts
# and records, closing the window hides it while recording goes on, a second launch brings the
# window back and ends with 0, and SIGTERM ends the program with 0 after writing the day.
# No tray host and no system bus here: the program runs without either.
# shellcheck source=desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"

start_desktop
# Nothing runs yet: the status probe says so with 1.
if "$PROGRAM" --status >"$work/status.out" 2>"$work/status.err"; then
  fail "a status without a running program: $(cat "$work/status.out")"
fi
grep -q "no Trellan is running" "$work/status.err" || fail "no clear answer: $(cat "$work/status.err")"
# As an import leaves it for the start that follows: what it restored, told once.
printf '{"settings":true,"baseline":false,"historyDays":3,"onboarding":true}' |
  "$CLI" store set tr_import_v1 || fail "could not store the import's marker"
start_program --camera demo
eventually 120 visible_window || fail "the main window did not show"
# The start-up calibration on the demo video, then recorded seconds.
eventually 240 seconds_above 2 || fail "nothing was recorded"
status_is monitor '"running"' && status_is camera '"Demo video"' && status_is window '"shown"' &&
  status_is page '"none"' && status_is onboarding '"done"' ||
  fail "the status does not tell a running program: $(app_status)"
status_is notice '"Restored your settings and 3 days of history from the import"' ||
  fail "the start after an import did not say what it restored: $(app_status)"
[ -z "$("$CLI" store get tr_import_v1)" ] || fail "the import's notice would be told again"

# The program is the one recorder of its store.
if "$CLI" coach --store "$XDG_DATA_HOME/trellan/trellan.sqlite3" --frames "$work/none.jsonl" \
  2>"$work/coach.err"; then
  fail "a second recorder of the store was let in"
fi
grep -q "already recording" "$work/coach.err" || fail "no clear refusal: $(cat "$work/coach.err")"

# Closing the window hides it; the program goes on recording.
wmctrl -c Trellan
eventually 40 main_window_hidden || fail "closing did not hide the main window"
status_is window '"hidden"' || fail "the status does not tell the hidden window: $(app_status)"
kill -0 "$app" || fail "closing the main window ended the program"

# The demo video slumps from 12.5 s to 29 s: held past the nudge delay with the main window
# away, the nudge window (288 x 222) comes up and does not take the focus.
eventually 240 nudge_window || fail "no nudge window while the main window was away"
nudge=$(nudge_window)
[ "$(xdotool getactivewindow 2>/dev/null || true)" != "$nudge" ] || fail "the nudge took the focus"
before=$(good_seconds)
eventually 120 seconds_above "${before%.*}" || fail "recording stopped with the window hidden"

# A second launch shows the running program's window and ends with 0.
"$PROGRAM" --camera demo >"$work/second.log" 2>&1 || fail "the second launch did not exit 0"
eventually 40 visible_window || fail "the second launch did not bring the window back"

# SIGTERM: exit 0, with the day written.
kill -TERM "$app"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM ended the program with $status"
seconds_above 0 || fail "the day's totals are not in the store"
echo "ok"
