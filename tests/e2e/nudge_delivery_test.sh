#!/usr/bin/env bash
# Where a nudge goes while the main window is away, on the demo video (it slumps from 12.5 s
# to 29 s). With the nudge window switched off, the slump brings a desktop notification
# titled "Trellan", under the program's icon and desktop entry, and no nudge window. With it
# on, the nudge window comes up, takes the pointer only over its card (clicks on the
# see-through margin reach the window below), shows the green check once the posture is
# fixed, and goes away shortly after; a click on the card brings the main window back.
# shellcheck source=desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"
: "${SCREEN_PROBE:?SCREEN_PROBE names the screen probe}"

start_desktop
start_tray_host
# A logind that does not know the session XDG_SESSION_ID names: the program falls back to
# the session that holds its process.
start_fake_logind c1
export XDG_SESSION_ID=c9
# Every Notify call on the session bus, as the notification daemon receives it.
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
  >"$work/notify.log" 2>&1 &
pids+=($!)
eventually 40 grep -q NameAcquired "$work/notify.log" || fail "dbus-monitor did not start"

# The titles of the Notify calls so far, one a line: Notify's fourth argument.
notification_titles() {
  awk 'BEGIN { n = -1 } /member=Notify/ { n = 0; next } n >= 0 && ++n == 4 { print; n = -1 }' \
    "$work/notify.log" | sed -n 's/^ *string "\(.*\)"$/\1/p'
}
notified() { notification_titles | grep -qx Trellan; }
# The first Notify call: its app_icon (the third argument) and the hints that follow.
first_notification() {
  awk '/member=Notify/ { n++ } n == 1' "$work/notify.log"
}

# Runs the program until its main window shows, then closes the window to the tray.
run_hidden() {
  start_program --camera demo
  eventually 120 visible_window || fail "the main window did not show"
  eventually 40 wmctrl -c Trellan
  eventually 40 main_window_hidden || fail "closing did not hide the main window"
}
stop_program() {
  kill -TERM "$app"
  local status=0
  wait "$app" || status=$?
  [ "$status" -eq 0 ] || fail "SIGTERM ended the program with $status"
}

# The nudge window off: a notification instead.
"$CLI" settings nudgeWindowEnabled=false >/dev/null
run_hidden
eventually 80 grep -qx "call GetSessionByPID $app" "$work/logind.log" ||
  fail "the program did not look for its session by its pid: $(cat "$work/logind.log")"
grep -qx 'call GetSession c9' "$work/logind.log" || fail "XDG_SESSION_ID was not asked first"
eventually 240 notified || fail "no notification titled Trellan for the slump"
first_notification | awk '/member=Notify/ { n = 0; next } ++n == 3' |
  grep -qx ' *string "app.trellan.Trellan"' ||
  fail "the notification does not name the program's icon: $(first_notification | head -n 6)"
first_notification | grep -A1 'string "desktop-entry"' |
  grep -q 'variant *string "app.trellan.Trellan"' ||
  fail "the notification has no desktop-entry hint: $(first_notification)"
# The icon's own pixels too, for daemons that cannot find it by name: 64 x 64 RGBA.
first_notification | grep -A6 'string "image-data"' | tr -s ' \n' ' ' |
  grep -q 'struct { int32 64 int32 64 int32 256 boolean true' ||
  fail "the notification carries no 64 x 64 image of the icon: $(first_notification | head -n 30)"
# The window and the notification are one choice, made when the nudge is raised.
for _ in 1 2 3 4 5 6 7 8; do
  no_nudge_window || fail "a nudge window came up although it is switched off"
  sleep 0.25
done
stop_program

# The nudge window on: it shows the check after the fix, then goes.
"$CLI" settings nudgeWindowEnabled=true >/dev/null
: >"$work/app.log"
run_hidden
eventually 240 nudge_window || fail "no nudge window for the slump"
nudge=$(nudge_window)
# On every desktop and above the other windows, as the window manager records it.
pinned() {
  xprop -id "$nudge" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE &&
    xprop -id "$nudge" _NET_WM_DESKTOP | grep -q 4294967295
}
eventually 40 pinned ||
  fail "the nudge window is not on all desktops and above: $(xprop -id "$nudge" _NET_WM_STATE _NET_WM_DESKTOP | tr '\n' ' ')"
eval "$(xdotool getwindowgeometry --shell "$nudge")"
nudge_x=$X nudge_y=$Y
# A window under the nudge window, reporting the clicks it gets.
stdbuf -oL xev -event button -geometry "600x560+$((nudge_x - 300))+$((nudge_y - 300))" \
  >"$work/below.log" 2>&1 &
pids+=($!)
below=$!
# xev names no pid on its window; its title is its own.
eventually 40 xdotool search --onlyvisible --name '^Event Tester$' || fail "the window below did not show"
# The card lies 18 px in from the top, bottom and left and 22 px from the right of the nudge
# window; the window below (in the normal layer, under the nudge window's "above") gets
# every click on the margin, and the program none of them.
presses() { grep -c '^ButtonPress event' "$work/below.log" || true; }
# Shown is not yet listening: a click on the window below, clear of the nudge window, until
# xev reports one, so that a lost click below means the margin kept it.
below_listens() {
  local before
  before=$(presses)
  xdotool mousemove "$((nudge_x - 280))" "$((nudge_y - 280))" click 1
  sleep 0.2
  [ "$(presses)" -gt "$before" ]
}
eventually 40 below_listens || fail "the window below never reported a click"
for point in "6 100" "280 100" "140 6" "140 216" "10 10"; do
  before=$(presses)
  # shellcheck disable=SC2086
  set -- $point
  xdotool mousemove "$((nudge_x + $1))" "$((nudge_y + $2))" click 1
  clicked_below() { [ "$(presses)" -gt "$before" ]; }
  eventually 40 clicked_below ||
    fail "a click on the nudge window's margin at ($point) did not reach the window below"
done
nudge_window >/dev/null || fail "a click on the margin took the nudge window away"
main_window_hidden || fail "a click on the margin brought the main window back"
kill "$below"
# The share of the window in the check's green (Theme.good), in percent.
green_share() {
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$nudge") || return 1
  eval "$geometry"
  "$SCREEN_PROBE" "$X" "$Y" "$WIDTH" "$HEIGHT" '#1F8A5B'
}
# The check's disc covers about 3 % of the window; the warning shows none of its green.
shows_check() { local s; s=$(green_share) && [ "${s%.*}" -ge 1 ]; }
shows_check && fail "the nudge shows the check before the posture was fixed ($(green_share) %)"
# Bounded by the video: the fix comes at 29 s, well within this.
for ((i = 0; i < 240; i++)); do
  shows_check && break
  nudge_window >/dev/null || fail "the nudge window went away without showing the check"
  sleep 0.25
done
[ "$i" -lt 240 ] || fail "the nudge window never showed the check"
eventually 40 no_nudge_window || fail "the nudge window stayed after the fix"
kill -0 "$app" || fail "the program ended"
stop_program

# A click on the card brings the main window back, and the nudge window goes.
: >"$work/app.log"
run_hidden
eventually 240 nudge_window || fail "no nudge window for the slump"
nudge=$(nudge_window)
eval "$(xdotool getwindowgeometry --shell "$nudge")"
# Clicked again until the main window shows: the first may come while the card slides in.
click_card() {
  xdotool mousemove "$((X + 140))" "$((Y + 110))" click 1
  visible_window
}
eventually 40 click_card || fail "a click on the card did not bring the main window back"
eventually 40 no_nudge_window || fail "the nudge window stayed after the click on its card"
stop_program
echo "ok"
