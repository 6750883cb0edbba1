#!/usr/bin/env bash
# The settings screen as a user reaches it: the settings button of the camera screen opens it,
# a click on a coaching style reaches the store at once, the sidebar switches pages, and
# Escape goes back to the camera.
# shellcheck source=desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"
: "${SCREEN_PROBE:?SCREEN_PROBE names the screen probe}"

start_desktop
start_program --camera demo
eventually 120 visible_window || fail "the main window did not show"
# The page is drawn while the monitor runs: after the start-up calibration.
eventually 240 seconds_above 0 || fail "nothing was recorded"
geometry
eventually 40 open_settings || fail "the settings button did not open the settings"

# "Strict", the third of the four styles across the page right of the 200 px sidebar.
segment=$(((WIDTH - 200 - 56 - 8 - 9) / 4))
click "$((200 + 28 + 4 + 2 * (segment + 3) + segment / 2))" 117
eventually 40 setting coachingStyle '"strict"' || fail "choosing Strict did not reach the store"
eventually 40 setting nudgeThreshold 75 || fail "Strict did not bring its values"

# "My App" in the sidebar, under "General" and the group heading, turns orange when chosen.
my_app_share() { "$SCREEN_PROBE" "$((X + 20))" "$((Y + 95))" 160 24 '#C15F3C'; }
my_app_chosen() { local s; s=$(my_app_share) && [ "${s%.*}" -ge 50 ]; }
my_app_chosen && fail "My App is chosen before it was clicked ($(my_app_share) %)"
click 100 107
eventually 40 my_app_chosen || fail "My App did not become the page shown ($(my_app_share) %)"
titled "Trellan — Settings" >/dev/null || fail "the settings closed on a sidebar click"

# Escape goes back to the camera.
xdotool key --window "$WIN" Escape
eventually 40 titled "Trellan" || fail "Escape did not close the settings"
kill -TERM "$app"
wait "$app" || fail "the program did not end cleanly"
echo "ok"
