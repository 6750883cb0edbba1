#!/usr/bin/env bash
# The desktop program started in a locked session (a restart after an update, a login that
# locks at once), with a fake logind whose session has LockedHint set: the camera stays
# closed and nothing is recorded until the session unlocks; then the program starts as usual,
# calibrates and records.
# shellcheck source=desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"

start_desktop
start_fake_logind c1
export XDG_SESSION_ID=c1
# A file camera: the demo clip plays from memory, so only a file shows whether it is open.
demo="$work/clip.mp4"
cp "$(dirname "$0")/../../assets/demo/demo.mp4" "$demo"

logind locked-hint true
start_program --camera "file:$demo"
eventually 120 visible_window || fail "the main window did not show"
eventually 80 grep -qx 'call GetSession c1' "$work/logind.log" ||
  fail "the program did not ask logind for its session: $(cat "$work/logind.log")"
# An unlocked start has the camera open well within this.
sleep 4
video_closed "$demo" || fail "the camera opened in a session locked at start"
! recorded_above 0 || fail "seconds were recorded in a session locked at start"

logind locked-hint false
eventually 80 video_open "$demo" || fail "unlocking did not open the camera"
# The start-up calibration on the demo video, then recorded seconds.
eventually 240 recorded_above 2 || fail "nothing was recorded after the unlock"

kill -TERM "$app"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM ended the program with $status"
echo "ok"
