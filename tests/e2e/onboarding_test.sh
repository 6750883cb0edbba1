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

# geometry: where the main window's inside is, into X Y WIDTH HEIGHT.
geometry() {
  local info
  info=$(xwininfo -id "$(visible_window | head -n 1)")
  X=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")
  Y=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
  WIDTH=$(awk '/^ *Width:/ { print $NF }' <<<"$info")
  HEIGHT=$(awk '/^ *Height:/ { print $NF }' <<<"$info")
}
click() { xdotool mousemove "$((X + $1))" "$((Y + $2))" click 1; }
# share COLOUR X Y W H: the percentage of a part of the window in a colour. The tolerance is
# tight for the two pale colours, which differ by less than the probe's default (cream and
# the letter's card), and the probe's own for the rest, whose gradients and edges vary.
share() {
  local tolerance=24
  case "$1" in '#F4EFE7' | '#FCFBF8') tolerance=6 ;; esac
  "$SCREEN_PROBE" "$((X + $2))" "$((Y + $3))" "$4" "$5" "$1" "$tolerance"
}
at_least() { local s; s=$(share "$@") && [ "${s%.*}" -ge "$percent" ]; }
# The welcome's dark logo at rest under the top edge; the letter's pale card; the cream of
# the steps without a picture.
welcome_shown() { percent=60 at_least '#1C1815' 335 52 30 30; }
letter_shown() { percent=60 at_least '#FCFBF8' 60 120 580 150; }
cream_shown() { percent=80 at_least '#F4EFE7' 60 120 580 150; }
# press Y CONDITION: clicks the centred button at height Y until CONDITION holds (a button
# may still be rising in, or waiting for the camera).
press() {
  local y=$1 i
  shift
  for ((i = 0; i < 60; i++)); do
    click 350 "$y"
    if eventually 8 "$@"; then return 0; fi
  done
  return 1
}

start_program --camera demo
eventually 120 visible_window || fail "the main window did not show"
geometry
[ "$WIDTH" = 700 ] && [ "$HEIGHT" = 560 ] || fail "the flow's window is ${WIDTH}x$HEIGHT, not 700x560"
eventually 80 welcome_shown || fail "the flow did not start at the welcome"
press 515 letter_shown || fail "\"Get started\" did not lead to the letter"

# Quitting during the letter: the next start shows the welcome again.
kill -TERM "$app"
wait "$app" || fail "the program did not end cleanly"
start_program --camera demo
eventually 120 visible_window || fail "the main window did not show again"
geometry
eventually 80 welcome_shown || fail "after quitting during the letter the flow did not start over"
press 515 letter_shown || fail "\"Get started\" did not lead to the letter"

# The letter, then the two slides: each button sits over the note or the page dots.
# A slide: its clip's picture in the middle, neither the cream page nor the letter's card;
# the second one's page dot pill has moved right.
slide_shown() {
  ! letter_shown && ! percent=50 at_least '#F4EFE7' 300 190 100 60 &&
    ! percent=50 at_least '#FCFBF8' 300 190 100 60
}
press 494 slide_shown || fail "\"I promise myself\" did not lead to the first slide"
second_slide() { slide_shown && ! percent=30 at_least '#141310' 343 531 3 3; }
press 494 second_slide || fail "\"Next\" did not lead to the second slide"
coaching_shown() { percent=3 at_least '#C15F3C' 34 80 632 280; }
press 494 coaching_shown || fail "\"Got it\" did not lead to the coaching style"

# "Continue" applies the preselected (stored) style and opens the camera for the scan.
scan_shown() { ! cream_shown; }
press 515 scan_shown || fail "\"Continue\" did not lead to the scan"
"$CLI" settings --json | grep -q '"coachingStyle":"gentle"' || fail "the chosen style was not applied"
"$CLI" settings --json | grep -q '"nudgeThreshold":50' || fail "the gentle preset was not written"

# "Calibrate" once the camera and models are ready; the flow ends when the capture is over.
# The last step is cream under its title, though confetti falls through it at first.
done_shown() { percent=60 at_least '#F4EFE7' 60 300 580 150; }
press 515 done_shown || fail "the scan did not end in the last step"
"$CLI" store get tr_baseline_v9 >/dev/null || fail "the first calibration stored no baseline"
[ "$("$CLI" store get tr_onboarding_v1 2>/dev/null)" != done ] ||
  fail "the flow was recorded as done before \"Let's go\""

# "Let's go": the main screen at its working size, and the flow recorded as done.
working_size() { geometry && [ "$WIDTH" = 900 ] && [ "$HEIGHT" = 640 ]; }
press 515 working_size || fail "\"Let's go\" did not set the window up at 900x640"
[ "$("$CLI" store get tr_onboarding_v1)" = done ] || fail "the end of the flow is not stored"
kill -TERM "$app"
wait "$app" || fail "the program did not end cleanly"
echo "ok"
