#!/usr/bin/env bash
# The desktop program and the user's session, with a fake logind on a private system bus and
# a tray host. The tray holds the program's icon. Locking the session closes the camera and
# records nothing; unlocking opens it again and recording goes on; logind's Lock / Unlock,
# its LockedHint and the desktop's screensaver each lock, and waking into a locked session
# leaves the camera closed. Waking from sleep opens the camera afresh, and the program lives
# through it all.
#
# The camera is a copy of the demo video (--camera file:...), so that the test can tell a
# fresh open from the old one: the copy is replaced before the wake, and only a new open
# reads the new file.
# shellcheck source=desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"

start_desktop
start_tray_host
start_fake_logind c1
# The program asks logind for the session XDG_SESSION_ID names.
export XDG_SESSION_ID=c1
clip=$work/clip.mp4
cp "$(dirname "$0")/../../assets/demo/demo.mp4" "$clip"

start_program --camera "file:$clip"
eventually 120 visible_window || fail "the main window did not show"
eventually 80 grep -qx 'call GetSession c1' "$work/logind.log" ||
  fail "the program did not ask logind for its session: $(cat "$work/logind.log")"
eventually 80 video_open "$clip" || fail "the camera video was never opened"
# The start-up calibration on the video, then recorded seconds.
eventually 240 recorded_above 2 || fail "nothing was recorded"

# The tray host embeds the program's icon: a window of the program inside one of the tray's.
parent_window() { xwininfo -children -id "$1" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p'; }
tray_icon() {
  local tray id window
  tray=$(xdotool search --pid "$tray_host")
  for id in $(xdotool search --pid "$app"); do
    window=$(parent_window "$id")
    while [ -n "$window" ] && [ "$((window))" -ne 0 ]; do
      if grep -qx "$((window))" <<<"$tray"; then return 0; fi
      window=$(parent_window "$window")
    done
  done
  return 1
}
eventually 80 tray_icon || fail "no tray icon of the program in the tray host"

# lock_round NAME LOCK UNLOCK: LOCK and UNLOCK are commands that lock and unlock the session.
lock_round() {
  local name=$1 lock=$2 unlock=$3 before after
  eval "$lock"
  eventually 40 video_closed "$clip" || fail "$name: locking did not close the camera"
  # One recorded second is the program's rhythm; a few of them show that none are added.
  before=$(recorded_seconds)
  sleep 3.5
  after=$(recorded_seconds)
  [ "$after" -eq "$before" ] || fail "$name: $((after - before)) s recorded while locked"
  video_closed "$clip" || fail "$name: the camera opened again while locked"
  kill -0 "$app" || fail "$name: the program ended while locked"
  eval "$unlock"
  eventually 40 video_open "$clip" || fail "$name: unlocking did not open the camera again"
  eventually 80 recorded_above "$after" || fail "$name: recording did not resume after unlocking"
}
screensaver() {
  dbus-send --session --type=signal /org/freedesktop/ScreenSaver \
    org.freedesktop.ScreenSaver.ActiveChanged "boolean:$1"
}
lock_round "logind Lock" "logind lock" "logind unlock"
lock_round "LockedHint" "logind locked-hint true" "logind locked-hint false"
lock_round "screensaver" "screensaver true" "screensaver false"
# Desktops lock before they suspend: waking into a locked session renews nothing.
lock_round "locked through a sleep" "logind lock; logind sleep; logind wake" "logind unlock"

# Sleep and wake: the camera video is replaced meanwhile; the wake opens it afresh.
before=$(open_video "$clip")
logind sleep
cp "$clip" "$clip.new"
mv "$clip.new" "$clip"
fresh=$(stat -c %i "$clip")
logind wake
opened_fresh() { [ "$(open_video "$clip" | cut -d' ' -f2)" = "$fresh" ]; }
eventually 80 opened_fresh ||
  fail "waking did not open the camera afresh (before: $before, now: $(open_video "$clip"))"
after=$(recorded_seconds)
eventually 80 recorded_above "$after" || fail "recording did not go on after the wake"

kill -TERM "$app"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM ended the program with $status"
echo "ok"
