#!/usr/bin/env bash
# The desktop program refuses what it cannot use, in its own words: a usage error ends with
# status 2, as with trellan-cli; a camera file that is not a video is named as such, with a
# status of its own; and a store that cannot be opened is named in the log and on an error
# screen instead of the program running silently without one.
# shellcheck source=desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"

start_desktop

for args in "--bogus" "--camera" "--hidden=yes"; do
  status=0
  # shellcheck disable=SC2086
  "$PROGRAM" $args >"$work/usage.log" 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "trellan $args ended with $status, not 2: $(cat "$work/usage.log")"
  grep -q "^trellan: " "$work/usage.log" || fail "trellan $args said nothing: $(cat "$work/usage.log")"
done

# A text file as the camera.
printf 'these are notes, not a video\n' >"$work/notes.txt"
start_program --camera "file:$work/notes.txt"
eventually 120 status_is monitor '"not-a-video"' || fail "no not-a-video status: $(app_status)"
grep -q "the file '$work/notes.txt' is not a video" "$work/app.log" ||
  fail "the log does not name the file as no video"
! grep -q "camera-denied" "$work/app.log" || fail "a text file was taken for a denied camera"
status_is error '"The file chosen as the camera isn'"'"'t a video."' ||
  fail "the error screen is not up: $(app_status)"
# A later launch with another camera hands it over: the running program takes it and shows.
"$PROGRAM" --camera demo >"$work/second.out" 2>&1 || fail "the later launch failed: $(cat "$work/second.out")"
grep -q "it now uses the camera demo" "$work/second.out" || fail "the later launch said: $(cat "$work/second.out")"
eventually 120 status_is monitor '"running"' || fail "the handed camera did not start: $(app_status)"
status_is camera '"Demo video"' && status_is error '""' || fail "not on the demo video: $(app_status)"
kill -TERM "$app"
wait "$app" || fail "the program did not end with 0"

# A store path longer than SQLite takes: the data folder can be made, the store cannot.
long="$work/$(printf 'd%.0s' {1..200})/$(printf 'd%.0s' {1..200})/$(printf 'd%.0s' {1..200})"
mkdir -p "$long"
XDG_DATA_HOME="$long" start_program --camera demo
eventually 120 visible_window || fail "the main window did not show"
eventually 40 grep -q "bytes long, and SQLite opens paths of at most" "$work/app.log" ||
  fail "the log does not name the path's length as the cause"
echo "ok"
