#!/usr/bin/env bash
# The first run, as a new user goes through it on the demo video: the flow starts at the
# welcome; quitting during the letter starts it again at the welcome; then welcome, letter,
# both slides, the coaching style (the stored one preselected), the first calibration and
# "Let's go" end on the main screen at its working size, with the style, a baseline and the
# end of the flow stored.
# shellcheck source=desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"
: "${SCREEN_PROBE:?SCREEN_PROBE names the screen probe}"

start_desktop
# A fresh data folder: nothing stored but a coaching style chosen earlier.
"$CLI" store set tr_onboarding_v1 </dev/null
"$CLI" settings coachingStyle=gentle >/dev/null

# share COLOUR X Y W H: the percentage of a part of the window in a colour.
share() { "$SCREEN_PROBE" "$((X + $2))" "$((Y + $3))" "$4" "$5" "$1" "${6:-24}"; }
at_least() { local s; s=$(share "$@") && [ "${s%.*}" -ge "$percent" ]; }
# The steps, as the program reports them; the welcome also by its dark logo at rest above
# the title, the letter by its pale card, the last step by the cream under its title (confetti
# falls through it at first): what the user sees, not only what the program thinks.
step_is() { status_is onboarding "\"$1\""; }
welcome_shown() { step_is welcome && percent=50 at_least '#1C1815' 320 86 20 60; }
letter_shown() { step_is letter && percent=60 at_least '#FCFBF8' 60 120 580 150 6; }
first_slide() { step_is how0; }
second_slide() { step_is how1; }
coaching_shown() { step_is coaching; }
scan_shown() { step_is scan; }
done_shown() { step_is done && percent=60 at_least '#F4EFE7' 60 300 580 150 6; }
working_size() { geometry && [ "$WIDTH" = 900 ] && [ "$HEIGHT" = 640 ]; }
# advance Y FROM TO: clicks the centred button at height Y while the step FROM shows, until
# the step TO shows. A button may still be rising in or waiting for the camera, so a click is
# made again; but never once the flow has moved on, where the next step's button may sit.
advance() {
  local y=$1 from=$2 to=$3 i
  for ((i = 0; i < 60; i++)); do
    if "$to" >/dev/null 2>&1; then return 0; fi
    if "$from" >/dev/null 2>&1; then click 350 "$y"; fi
    if eventually 8 "$to"; then return 0; fi
  done
  return 1
}

start_program --camera demo
eventually 120 visible_window || fail "the main window did not show"
geometry
[ "$WIDTH" = 700 ] && [ "$HEIGHT" = 560 ] || fail "the flow's window is ${WIDTH}x$HEIGHT, not 700x560"
eventually 80 welcome_shown || fail "the flow did not start at the welcome"
advance 515 welcome_shown letter_shown || fail "\"Get started\" did not lead to the letter"

# Quitting during the letter: the next start shows the welcome again.
kill -TERM "$app"
wait "$app" || fail "the program did not end cleanly"
start_program --camera demo
eventually 120 visible_window || fail "the main window did not show again"
geometry
eventually 80 welcome_shown || fail "after quitting during the letter the flow did not start over"
advance 515 welcome_shown letter_shown || fail "\"Get started\" did not lead to the letter"

# The letter, then the two slides: each button sits over the note or the page dots.
advance 494 letter_shown first_slide || fail "\"I promise myself\" did not lead to the first slide"
advance 494 first_slide second_slide || fail "\"Next\" did not lead to the second slide"
advance 494 second_slide coaching_shown || fail "\"Got it\" did not lead to the coaching style"

# "Continue" applies the preselected (stored) style and opens the camera for the scan.
advance 515 coaching_shown scan_shown || fail "\"Continue\" did not lead to the scan"
"$CLI" settings --json | grep -q '"coachingStyle":"gentle"' || fail "the chosen style was not applied"
"$CLI" settings --json | grep -q '"nudgeThreshold":50' || fail "the gentle preset was not written"

# "Calibrate" once the camera and models are ready; the flow ends when the capture is over.
advance 515 scan_shown done_shown || fail "the scan did not end in the last step"
"$CLI" store get tr_baseline_v9 >/dev/null || fail "the first calibration stored no baseline"
[ "$("$CLI" store get tr_onboarding_v1 2>/dev/null)" != "done" ] ||
  fail "the flow was recorded as done before \"Let's go\""

# "Let's go": the main screen at its working size, and the flow recorded as done.
advance 515 done_shown working_size || fail "\"Let's go\" did not set the window up at 900x640"
[ "$("$CLI" store get tr_onboarding_v1)" = "done" ] || fail "the end of the flow is not stored"
kill -TERM "$app"
wait "$app" || fail "the program did not end cleanly"
echo "ok"
