#!/usr/bin/env bash
# The program with the keyboard alone, as a user without a mouse goes through it: the first-run
# flow from the welcome to "Let's go" (Space and Enter press its buttons and never pause the
# monitor), then on the camera screen: after the "Today" card's menu has been opened and
# closed, Space still pauses and Escape still closes the pages; the settings pages and their
# controls by Tab, arrows and Space; Ctrl+, Ctrl+W and Ctrl+Q.
# shellcheck source=desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"

start_desktop
# A first run: nothing stored.
"$CLI" store set tr_onboarding_v1 </dev/null

key() { xdotool key --clearmodifiers "$@"; }
step_is() { status_is onboarding "\"$1\""; }
never_paused() { status_is active true || fail "the monitor was paused during onboarding: $(app_status)"; }
# press KEY FROM TO: KEY while the step FROM shows, until the step TO shows. A button still
# rising in or waiting for the camera ignores the key, so it is pressed again; never once the
# flow has moved on.
press() {
  local k=$1 from=$2 to=$3 i
  for ((i = 0; i < 40; i++)); do
    if "$to" >/dev/null 2>&1; then return 0; fi
    if "$from" >/dev/null 2>&1; then key "$k"; fi
    if eventually 6 "$to"; then return 0; fi
  done
  return 1
}
welcome() { step_is welcome; }
letter() { step_is letter; }
how0() { step_is how0; }
how1() { step_is how1; }
coaching() { step_is coaching; }
scan() { step_is scan; }
last_step() { step_is done && [ "$("$CLI" store get tr_onboarding_v1 2>/dev/null)" != "done" ]; }
finished() { [ "$("$CLI" store get tr_onboarding_v1 2>/dev/null)" = "done" ]; }

start_program --camera demo
eventually 120 visible_window || fail "the main window did not show"
geometry
xdotool windowactivate --sync "$WIN" >/dev/null 2>&1 || true
eventually 80 welcome || fail "the flow did not start at the welcome"
status_is active true || fail "the monitor is not active at the start: $(app_status)"

# Space on the welcome: "Get started" once it has risen in, never the pause.
press space welcome letter || fail "Space did not press \"Get started\": $(app_status)"
never_paused
press Return letter how0 || fail "Enter did not press \"I promise myself\""
press space how0 how1 || fail "Space did not press the first slide's arrow"
press KP_Enter how1 coaching || fail "Enter did not press \"Got it\""
never_paused

# The coaching list: Shift+Tab from "Continue" to the list, Down chooses the next style, Tab
# back to "Continue", Enter applies it.
key shift+Tab
key Down
key Tab
press Return coaching scan || fail "Enter did not press \"Continue\""
eventually 40 setting coachingStyle '"strict"' ||
  fail "the arrow keys did not choose Strict: $("$CLI" settings --json)"

# "Calibrate" once the camera and models are ready; then "Let's go".
press Return scan last_step || fail "Enter did not calibrate and end the scan: $(app_status)"
never_paused
press space last_step finished || fail "Space did not press \"Let's go\""
working_size() { geometry && [ "$WIDTH" = 900 ] && [ "$HEIGHT" = 640 ]; }
eventually 80 working_size || fail "the window did not take its working size after the flow"
never_paused

# The camera screen, once the start-up work is over and the "Today" card shows.
ready() { status_is calibration "\"idle\"" && status_is page "\"none\"" && status_is monitor "\"running\""; }
eventually 240 ready || fail "the camera screen did not come up: $(app_status)"
sleep 1
geometry
xdotool windowactivate --sync "$WIN" >/dev/null 2>&1 || true

# Space pauses, and Space again resumes.
toggles_pause() {
  status_is active true || return 1
  key space
  eventually 20 status_is active false || return 1
  key space
  eventually 20 status_is active true
}
toggles_pause || fail "Space does not pause on the camera screen"

# The card's menu, opened with a click on "⋯" and closed with Escape: the keys still work.
menu_x=$((WIDTH - 20 - 18 - 11))
menu_y=$((20 + 16 + 8))
click "$menu_x" "$menu_y"
sleep 0.5
key Escape
sleep 0.3
toggles_pause || fail "Space stopped pausing after the card's menu closed with Escape"

# The menu again, by keyboard: Tab to "⋯", Enter opens it, Enter picks "Calibration…".
key Tab
key Return
sleep 0.4
key Return
eventually 20 status_is page '"calibration"' || fail "the menu's \"Calibration…\" did not open the view"
key Escape
eventually 20 status_is page '"none"' || fail "Escape did not close the calibration view"
toggles_pause || fail "Space stopped pausing after the calibration view"
# And once more through the mouse: "Calibration…" clicked.
click "$menu_x" "$menu_y"
sleep 0.5
click "$((menu_x - 60))" "$((menu_y + 30))"
eventually 20 status_is page '"calibration"' || fail "a click on \"Calibration…\" did not open the view"
key Escape
eventually 20 status_is page '"none"' || fail "Escape did not close the view after a clicked menu"
toggles_pause || fail "Space stopped pausing after a clicked \"Calibration…\""

# Ctrl+, opens the settings; its pages by Tab and Enter or Space.
key ctrl+comma
eventually 20 status_is settingsPage '"general"' || fail "Ctrl+, did not open the settings: $(app_status)"
key Tab Tab Return
eventually 20 status_is settingsPage '"myapp"' || fail "Tab and Enter did not show My App"
key Tab space
eventually 20 status_is settingsPage '"camera"' || fail "Tab and Space did not show Camera & data"
key shift+Tab shift+Tab Return
eventually 20 status_is settingsPage '"general"' || fail "Shift+Tab and Enter did not go back to General"

# The General page's controls: the style by arrows, do-not-disturb, the reminders, delivery.
key Tab Tab Tab Right
eventually 20 setting coachingStyle '"custom"' || fail "Right on the style control did not choose Custom"
key Left
eventually 20 setting coachingStyle '"strict"' || fail "Left on the style control did not choose Strict"
key Tab space
eventually 20 setting muteUntil '[0-9]' || fail "Space did not switch do-not-disturb on"
key space
eventually 20 setting muteUntil null || fail "Space did not switch do-not-disturb off"
key Tab Right Right
eventually 20 setting breakReminderMin 45 || fail "the arrows did not choose 45 min breaks"
key Tab space
eventually 20 setting eyeBreakEnabled true || fail "Space did not turn the eye breaks on"
key Tab space
eventually 20 setting eyeStrainEnabled true || fail "Space did not turn the blink reminders on"
key Tab Right
eventually 20 setting nudgeWindowEnabled false || fail "Right did not choose notifications"
# Space on a control of the page never pauses.
status_is active true || fail "a key on the settings paused the monitor"
key Escape
eventually 20 status_is page '"none"' || fail "Escape did not close the settings"
toggles_pause || fail "Space stopped pausing after the settings"

# Ctrl+W: to the tray; a second launch brings the window back; Ctrl+Q quits.
key ctrl+w
eventually 40 status_is window '"hidden"' || fail "Ctrl+W did not hide the window"
"$PROGRAM" >/dev/null 2>&1 || true
eventually 40 status_is window '"shown"' || fail "the window did not come back"
geometry
xdotool windowactivate --sync "$WIN" >/dev/null 2>&1 || true
key ctrl+q
for _ in $(seq 80); do kill -0 "$app" 2>/dev/null || break; sleep 0.25; done
kill -0 "$app" 2>/dev/null && fail "Ctrl+Q did not quit"
wait "$app" || fail "the program did not end cleanly after Ctrl+Q"
echo "ok"
