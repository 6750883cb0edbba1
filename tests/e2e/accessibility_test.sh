#!/usr/bin/env bash
# What a screen reader reads of the program over AT-SPI, on an accessibility bus of the test's
# own: every interactive control on the camera screen, the dashboard, each settings page and
# each step of the first-run flow has a name, the score is a live status, and the screens are
# operated through the controls' own actions alone (accessibility_walk.py).
# shellcheck source=desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"

start_desktop
start_accessibility
walk() { /usr/bin/python3 "$(dirname "$0")/accessibility_walk.py" "$@"; }

# The first run, step by step.
"$CLI" store set tr_onboarding_v1 </dev/null
start_program --camera demo
eventually 120 visible_window || fail "the main window did not show"
walk onboarding || fail "the first-run flow is not readable and operable"

# The camera screen, the dashboard and the settings of the same run.
walk main || fail "the camera screen and its pages are not readable and operable"
kill -TERM "$app"
wait "$app" || fail "the program did not end cleanly"
echo "ok"
