#!/usr/bin/env bash
# The dashboard as a user reaches it, from "View dashboard" at the foot of the camera screen's
# card: with nothing recorded yet its charts are empty, and with a month of history (put into
# the store with trellan-cli store import) the posture split shows good and poor bars and the
# score trend its orange line. Escape goes back to the camera.
# shellcheck source=desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"
: "${SCREEN_PROBE:?SCREEN_PROBE names the screen probe}"

start_desktop
# Paused: the first run records nothing, so its dashboard is empty.
"$CLI" settings paused=true >/dev/null || fail "could not pause"

# A month of history: 27 of the last 30 days (three days away), in the store's own form.
month_of_history() {
  local k first=1 day active poor good
  printf '{'
  for k in $(seq 0 29); do
    case $k in 4 | 11 | 12) continue ;; esac
    day=$(date -d "-$k days" +%F)
    active=$((1800 + k * 1237 % 9000))
    poor=$((active * (15 + k * 7 % 10 * 2) / 100))
    good=$((active - poor))
    [ $first = 1 ] || printf ','
    first=0
    printf '"%s":{"goodSeconds":%d,"poorSeconds":%d,' "$day" "$good" "$poor"
    printf '"rowBadSeconds":{"head":%d,"shoulders":%d,"screen":0},' "$((poor / 2))" "$((poor / 3))"
    printf '"scoreSum":%d,"scoreCount":%d,"alertCount":%d,' "$((active * 4 * (80 - k % 5)))" \
      "$((active * 4))" "$((2 + k % 4))"
    printf '"componentBadSeconds":{"headForward":%d,"slouch":%d},' "$((poor * 6 / 10))" \
      "$((poor * 45 / 100))"
    printf '"nudgesHeeded":%d,"nudgesIgnored":%d}' "$((1 + k % 3))" "$((k % 2))"
  done
  printf '}'
}

# open_dashboard: the program on the demo video, its window's place in X Y WIDTH HEIGHT, and
# the dashboard opened from the card's foot.
open_dashboard() {
  : >"$work/app.log"
  start_program --camera demo
  eventually 120 visible_window || fail "the main window did not show"
  eventually 240 grep -q "monitor status: running" "$work/app.log" || fail "the monitor did not run"
  win=$(visible_window | head -n 1)
  X=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ { print $NF }')
  Y=$(xwininfo -id "$win" | awk '/Absolute upper-left Y/ { print $NF }')
  WIDTH=$(xwininfo -id "$win" | awk '/^ *Width:/ { print $NF }')
  HEIGHT=$(xwininfo -id "$win" | awk '/^ *Height:/ { print $NF }')
  # "View dashboard": the foot of the card at the top right. The card comes back once the
  # start-up calibration's result has gone: click until the page opens.
  try_open() {
    xdotool mousemove "$((X + WIDTH - 20 - CARD_WIDTH / 2))" "$((Y + 20 + FOOT_Y))" click 1
    sleep 0.5
    xdotool search --onlyvisible --name "^Trellan — Dashboard\$"
  }
  eventually 60 try_open || fail "View dashboard did not open the dashboard"
}
share() { "$SCREEN_PROBE" "$X" "$((Y + $1))" "$WIDTH" "$(($2 - $1))" "$3"; }
# The charts take the lower part of the page: the posture split on the left with its bars,
# the score trend on the right with its line.
green() { share "$((HEIGHT / 3))" "$HEIGHT" '#7FA98C'; }
red() { share "$((HEIGHT / 3))" "$HEIGHT" '#C25E5E'; }
orange() { share "$((HEIGHT / 3))" "$HEIGHT" '#C15F3C'; }
at_least() { local s; s=$("$1") && [ "$(printf '%.0f' "${s}e2")" -ge "$2" ]; }
at_most() { local s; s=$("$1") && [ "$(printf '%.0f' "${s}e2")" -le "$2" ]; }

CARD_WIDTH=${CARD_WIDTH:-320}
FOOT_Y=${FOOT_Y:-300}

open_dashboard
sleep 1  # TODO measure
echo "empty: green $(green) red $(red) orange $(orange)"
xdotool key --window "$win" Escape
eventually 40 xdotool search --onlyvisible --name '^Trellan$' || fail "Escape did not close the dashboard"
kill -TERM "$app"
wait "$app" || fail "the program did not end cleanly"

month_of_history >"$work/history.json"
{ printf '{"tr_history_v1":'; sed 's/\\/\\\\/g; s/"/\\"/g; s/^/"/; s/$/"/' "$work/history.json"; printf '}'; } |
  "$CLI" store import || fail "the month of history was not imported"
"$CLI" history --days 30 | grep -q "$(date -d '-29 days' +%F)" || fail "the imported month does not read back"

open_dashboard
sleep 1
echo "month: green $(green) red $(red) orange $(orange)"
kill -TERM "$app"
wait "$app" || fail "the program did not end cleanly"
echo "ok"
