#!/usr/bin/env bash
# The "Camera & data" page of the settings as a user reaches it: a video file chosen earlier is
# the marked camera; picking "Demo video" stores "demo" at once and the running program
# switches to the demo clip without a restart; the login switch writes and removes the
# autostart entry.
#
# The list holds the machine's webcams before "Demo video". A machine with a webcam would move
# the rows, so the test is skipped there. Webcams themselves cannot be faked here without the
# v4l2loopback kernel module; switching between files stands in for switching cameras.
# shellcheck source=desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"
: "${SCREEN_PROBE:?SCREEN_PROBE names the screen probe}"

if compgen -G "/dev/video*" >/dev/null; then
  echo "skipped: this machine has video devices, which the camera list would show first"
  exit 77
fi

start_desktop
export XDG_CONFIG_HOME=$work/config
entry=$XDG_CONFIG_HOME/autostart/app.trellan.Trellan.desktop
clip=$work/desk.mp4
demo=$(realpath "$(dirname "$0")/../../assets/demo/demo.mp4")
cp "$demo" "$clip"
"$CLI" settings "cameraDeviceId=\"file:$clip\"" >/dev/null || fail "could not store the camera"

# No --camera: the stored choice is what the program opens.
"$PROGRAM" >>"$work/app.log" 2>&1 8>&- &
app=$!
pids+=("$app")
eventually 120 visible_window || fail "the main window did not show"
eventually 80 video_open "$clip" || fail "the stored video file was not opened"
eventually 240 seconds_above 0 || fail "nothing was recorded"
status_is camera '"desk.mp4"' || fail "the status does not name the camera in use: $(app_status)"

geometry
eventually 40 open_settings || fail "the settings button did not open the settings"

# "Camera & data", the third sidebar item, under "My App".
camera_item_share() { "$SCREEN_PROBE" "$((X + 20))" "$((Y + 133))" 160 24 '#C15F3C'; }
camera_item_chosen() { local s; s=$(camera_item_share) && [ "${s%.*}" -ge 50 ]; }
click 100 145
eventually 40 camera_item_chosen || fail "Camera & data did not become the page ($(camera_item_share) %)"

# The list: "Demo video", then the stored file's own entry. The chosen row's round mark is
# orange; the other's is not.
ROW0=116
ROW1=160
MARK_X=$((WIDTH - 28 - 14 - 18))
mark_share() { "$SCREEN_PROBE" "$((X + MARK_X))" "$((Y + $1 - 9))" 18 18 '#C15F3C'; }
marked() { local s; s=$(mark_share "$1") && [ "${s%.*}" -ge 30 ]; }
unmarked() { local s; s=$(mark_share "$1") && [ "${s%.*}" -le 5 ]; }
eventually 40 marked "$ROW1" || fail "the video file is not the marked camera ($(mark_share "$ROW1") %)"
unmarked "$ROW0" || fail "Demo video is marked before it was picked ($(mark_share "$ROW0") %)"

# Picking "Demo video": stored at once, and the monitor opens the demo clip instead.
click 320 "$ROW0"
eventually 40 setting cameraDeviceId '"demo"' || fail "picking Demo video did not reach the store"
# The demo clip plays from memory: the program says which camera it uses.
eventually 80 status_is camera '"Demo video"' || fail "the program did not open the demo clip: $(app_status)"
eventually 40 video_closed "$clip" || fail "the program kept the old video file open"
grep -q "camera: Demo video" "$work/app.log" || fail "the log does not name the new camera"
eventually 40 marked "$ROW0" || fail "Demo video is not marked after the pick ($(mark_share "$ROW0") %)"
titled "Trellan — Settings" >/dev/null || fail "the settings closed on a pick"
grep -q "monitor status: requesting-camera" <(sed -n '/camera: Demo video/,$p' "$work/app.log") &&
  fail "the switch showed the camera start-up screen instead of switching quietly"

# "Start Trellan when I log in": the switch on the right of its row writes the entry, and
# again removes it.
switch_share() { "$SCREEN_PROBE" "$((X + WIDTH - 28 - 46))" "$((Y + SWITCH_Y - 14))" 46 28 '#C15F3C'; }
switch_on() { local s; s=$(switch_share) && [ "${s%.*}" -ge 40 ]; }
# Its centre: below the list, which holds only "Demo video" now that the file is not chosen,
# and the line naming the camera in use.
SWITCH_Y=233
[ -e "$entry" ] && fail "an autostart entry exists before the switch was turned on"
click "$((WIDTH - 28 - 23))" "$SWITCH_Y"
eventually 40 test -f "$entry" || fail "turning the switch on wrote no autostart entry"
grep -qx "Exec=$PROGRAM --hidden" "$entry" || grep -qx "Exec=\"$PROGRAM\" --hidden" "$entry" ||
  fail "the entry does not start this program hidden: $(cat "$entry")"
grep -qx "X-GNOME-Autostart-enabled=true" "$entry" || fail "the entry is not on for GNOME"
eventually 40 switch_on || fail "the switch does not show on ($(switch_share) %)"
click "$((WIDTH - 28 - 23))" "$SWITCH_Y"
eventually 40 test ! -e "$entry" || fail "turning the switch off left the entry"

xdotool key --window "$WIN" Escape
eventually 40 titled "Trellan" || fail "Escape did not close the settings"
kill -TERM "$app"
wait "$app" || fail "the program did not end cleanly"
# The choice outlives the run.
setting cameraDeviceId '"demo"' || fail "the picked camera was not kept"
echo "ok"
