#!/usr/bin/env bash
# The program on a Wayland desktop with layer-shell (headless sway with XWayland), started as a
# login session starts it: no platform chosen. QT_QPA_PLATFORM still decides when given.
# Without it the main window is a native Wayland window with the desktop entry's app id; while
# a full-screen terminal has the focus, the demo video's slump (12.5 s to 29 s) brings the nudge
# up in the bottom right corner above it, with the margins of X11, as no window of the tree, and
# the terminal keeps the focus. The nudge goes after the fix. At the next slump, a click on the
# see-through margin around the card reaches the terminal, and a click on the card brings the
# main window forward (sway is told to focus windows that ask to come forward). Closing the
# window hides it, and a second launch brings it back.
# shellcheck source=wayland_session.sh
source "$(dirname "$0")/wayland_session.sh"
: "${SCREEN_PROBE:?SCREEN_PROBE names the screen probe}"

start_sway
start_virtual_pointer

stop_program() {
  kill -TERM "$app"
  local status=0
  wait "$app" || status=$?
  [ "$status" -eq 0 ] || fail "SIGTERM ended the program with $status"
}
# window_field N: field N of the program's one window (3 shell, 8 app id).
window_field() { windows_of "$app" | awk -v n="$1" '{ print $n }'; }

# The user's choice stands: on XWayland with xcb.
export QT_QPA_PLATFORM=xcb
start_program --camera demo
unset QT_QPA_PLATFORM
eventually 120 has_window "$app" || fail "the main window did not show with QT_QPA_PLATFORM=xcb"
[ "$(window_field 3)" = xwayland ] ||
  fail "QT_QPA_PLATFORM=xcb did not put the window on XWayland: $(windows_of "$app")"
stop_program

# Picked by the program: Qt's wayland platform, the window named for the desktop entry.
: >"$work/app.log"
start_program --camera demo
eventually 120 has_window "$app" || fail "the main window did not show"
[ "$(window_field 3)" = xdg_shell ] || fail "the main window is not a Wayland one: $(windows_of "$app")"
[ "$(window_field 8)" = app.trellan.Trellan ] || fail "the app id is not the desktop entry's: $(windows_of "$app")"

start_terminal
eventually 80 focused "$terminal" || fail "the terminal did not take the focus: $(sway_windows)"
# Full screen: only the overlay layer is drawn above it. Its background is black.
swaymsg -q "[pid=$terminal] fullscreen enable"
screenshot "$shot" || fail "grim took no screenshot"
card_shows && fail "something shows where the nudge goes before any nudge"

eventually 240 card_shows || fail "no nudge in the bottom right corner over the full-screen terminal"
# Once it has slid in, it sits in its place.
eventually 20 around_card_black || fail "the nudge is not where X11 puts it: $(cat "$work/bands")"
focused "$terminal" || fail "the nudge took the focus: $(sway_windows)"
[ "$(windows_of "$app" | wc -l)" -eq 1 ] || fail "the nudge is a window of the tree: $(sway_windows)"

# The fix sends the nudge away (bounded by the video: the fix comes at 29 s).
eventually 240 eval '! card_shows' || fail "the nudge stayed after the fix"
focused "$terminal" || fail "the terminal lost the focus while the nudge went: $(sway_windows)"

# The next slump (the video loops every 44 s), out of full screen: sway gives no window the
# focus behind a full-screen one, and a click must be able to.
swaymsg -q "[pid=$terminal] fullscreen disable"
eventually 320 card_shows || fail "no nudge for the second slump"
# The see-through top left corner of the window takes no clicks: they reach the terminal.
click_at "$((nudge_x + 6))" "$((nudge_y + 6))"
for _ in 1 2 3 4 5 6 7 8; do
  focused "$terminal" || fail "a click beside the card took the focus from the terminal: $(sway_windows)"
  sleep 0.25
done
# A click on the card brings the main window forward, and the nudge goes. The nudge may have
# gone with the fix meanwhile: then the next one.
eventually 320 card_shows || fail "no nudge to click"
click_at "$((card_x + card_w / 2))" "$((card_y + card_h / 2))"
eventually 40 focused "$app" || fail "a click on the card did not bring the main window: $(sway_windows)"
eventually 40 eval '! card_shows' || fail "the nudge stayed with the main window in front"

# Closing the window hides it; a second launch brings it back and ends with 0.
swaymsg -q "[pid=$app] kill"
eventually 40 eval '! has_window "$app"' || fail "closing did not hide the main window: $(sway_windows)"
kill -0 "$app" || fail "closing the main window ended the program"
"$PROGRAM" --camera demo >"$work/second.log" 2>&1 || fail "the second launch did not exit 0"
eventually 40 has_window "$app" || fail "the second launch did not bring the window back"
[ "$(window_field 3)" = xdg_shell ] || fail "the window came back elsewhere: $(windows_of "$app")"
stop_program
echo "ok"
