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
  # "View dashboard": the foot of the card at the top right. The card shows once the start-up
  # calibration's result has gone: its white top, then a click until the page opens.
  card_shown() {
    local s
    s=$("$SCREEN_PROBE" "$((X + WIDTH - 20 - CARD_WIDTH + 10))" "$((Y + 20 + 60))" \
      "$((CARD_WIDTH - 20))" 10 '#FFFFFF' 4) && awk -v s="$s" 'BEGIN { exit !(s >= 60) }'
  }
  eventually 240 card_shown || fail "the card of the camera screen did not show"
  try_open() {
    xdotool mousemove "$((X + WIDTH - 20 - CARD_WIDTH / 2))" "$((Y + 20 + FOOT_Y))" click 1
    sleep 0.5
    xdotool search --onlyvisible --name "^Trellan — Dashboard\$"
  }
  eventually 40 try_open || fail "View dashboard did not open the dashboard"
}
# Parts of the page at the working size (900 x 640): the posture split's bars in the right
# card of the first row, and the score trend's line in the right card of the second.
split_share() { "$SCREEN_PROBE" "$((X + 450))" "$((Y + 150))" 400 210 "$1"; }
trend_share() { "$SCREEN_PROBE" "$((X + 400))" "$((Y + 540))" 450 90 "$1"; }
# share_at_least|share_at_most PERCENT PROBE COLOUR
share_at_least() { local s; s=$("$2" "$3") && awk -v s="$s" -v p="$1" 'BEGIN { exit !(s >= p) }'; }
share_at_most() { local s; s=$("$2" "$3") && awk -v s="$s" -v p="$1" 'BEGIN { exit !(s <= p) }'; }
shares() {
  echo "split green $(split_share '#7FA98C') %, red $(split_share '#C25E5E') %," \
    "trend orange $(trend_share '#C15F3C') %"
}
CARD_WIDTH=248
FOOT_Y=244

# A fresh store: only the seconds of this run, far below the chart's first hour.
"$CLI" history --json | grep -q '"goodSeconds"' && fail "the fresh store already has history"
open_dashboard
# Empty charts: no bar reaches a visible height and no trend line is drawn.
eventually 40 share_at_most 1 split_share '#7FA98C' || fail "fresh store: bars are drawn: $(shares)"
share_at_most 0.5 split_share '#C25E5E' || fail "fresh store: poor bars are drawn: $(shares)"
share_at_most 0.2 trend_share '#C15F3C' || fail "fresh store: a trend line is drawn: $(shares)"
echo "fresh: $(shares)"
xdotool key --window "$win" Escape
eventually 40 xdotool search --onlyvisible --name '^Trellan$' || fail "Escape did not close the dashboard"
kill -TERM "$app"
wait "$app" || fail "the program did not end cleanly"

month_of_history >"$work/history.json"
{ printf '{"tr_history_v1":'; sed 's/\\/\\\\/g; s/"/\\"/g; s/^/"/; s/$/"/' "$work/history.json"; printf '}'; } |
  "$CLI" store import || fail "the month of history was not imported"
"$CLI" history --days 30 | grep -q "$(date -d '-29 days' +%F)" || fail "the imported month does not read back"

open_dashboard
# The week's six recorded days as good and poor bars, the month's scores as a line.
eventually 40 share_at_least 8 split_share '#7FA98C' || fail "a month: too few good bars: $(shares)"
share_at_least 1.5 split_share '#C25E5E' || fail "a month: too few poor bars: $(shares)"
share_at_least 0.3 trend_share '#C15F3C' || fail "a month: no trend line: $(shares)"
echo "month: $(shares)"
xdotool key --window "$win" Escape
eventually 40 xdotool search --onlyvisible --name '^Trellan$' || fail "Escape did not close the dashboard"
kill -TERM "$app"
wait "$app" || fail "the program did not end cleanly"
echo "ok"
