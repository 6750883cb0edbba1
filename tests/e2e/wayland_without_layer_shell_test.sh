#!/usr/bin/env bash
# The program on a Wayland desktop without layer-shell (headless weston with XWayland; GNOME's
# mutter offers none either), started as a login session starts it: no platform chosen. It runs
# on XWayland, where the nudge is an X11 window with the hints of any X11 desktop: with a native
# Wayland terminal in front, the demo video's slump brings it up asking for the bottom right
# corner, and X11's focus stays away from it.
# Not checked here: where the nudge shows on the screen and what it stays above. Those are the
# X11 window manager's doing, and weston's offsets its X11 windows by a frame, keeps none above
# a Wayland window and drops the keep-above and all-desktops states (GNOME's honours them as an
# X11 desktop does).
# shellcheck source=wayland_session.sh
source "$(dirname "$0")/wayland_session.sh"

start_weston
start_program --camera demo
eventually 120 visible_window || fail "the main window did not show on XWayland"
grep -qx "platform: xcb" "$work/app.log" ||
  fail "the program did not pick XWayland: $(grep platform "$work/app.log")"

start_terminal
# The terminal is a Wayland window: with it in front, XWayland has no window active.
no_x_window_active() { xprop -root _NET_ACTIVE_WINDOW | grep -q '# 0x0$'; }
eventually 80 no_x_window_active ||
  fail "the terminal did not take the focus: $(xprop -root _NET_ACTIVE_WINDOW)"

eventually 240 nudge_window || fail "no nudge window while the terminal was in front"
nudge=$(nudge_window)
untouched_focus() {
  no_x_window_active && [ "$(xdotool getwindowfocus 2>/dev/null || true)" != "$nudge" ]
}
for _ in 1 2 3 4 5 6 7 8; do
  untouched_focus || fail "the nudge took the focus: $(xprop -root _NET_ACTIVE_WINDOW)"
  sleep 0.25
done

# What the window manager is asked: the bottom right corner, its right edge on the screen's and
# its bottom 4 px above it.
requested_place() {
  xprop -id "$nudge" WM_NORMAL_HINTS | grep -q "specified location: $nudge_x, $nudge_y$"
}
eventually 20 requested_place ||
  fail "the nudge does not ask for the corner: $(xprop -id "$nudge" WM_NORMAL_HINTS | tr '\n' ' ')"
untouched_focus || fail "the nudge took the focus: $(xprop -root _NET_ACTIVE_WINDOW)"
echo "ok"
