# shellcheck shell=bash
# Sourced by the end-to-end tests: a desktop of the test's own (virtual display, window
# manager, compositor, session bus, optionally a tray host and a fake logind), a fresh data
# folder with onboarding done, and the helpers the tests share. Everything started here ends
# with the test.
#
# The test's environment names the programs: PROGRAM (trellan), CLI (trellan-cli),
# FAKE_LOGIND and SCREEN_PROBE (the helpers built beside the tests).

set -euo pipefail

: "${PROGRAM:?PROGRAM names the trellan program}" "${CLI:?CLI names trellan-cli}"
work=$(mktemp -d)
# The tests measure the screens in pixels: DejaVu Sans as the sans-serif, whatever fonts the
# machine has besides (the program itself follows the desktop's choice).
export FONTCONFIG_FILE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/dejavu-sans.conf"
# The program checks for updates once onboarding is done; a test's check stays on this
# machine (a closed loopback port) unless the test serves releases itself.
export TRELLAN_UPDATE_ENDPOINT="${TRELLAN_UPDATE_ENDPOINT:-https://127.0.0.1:9/latest.json}"
# The tests compare the day's stored seconds before and after: in a zone where it is about
# noon now, no test's minutes fall on two days.
export TZ="TRL$(($(date -u +%-H) - 12))"
pids=()
app=""

end_session() {
  local i
  # Last started, first ended: the program before the displays and buses it uses.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap end_session EXIT

# failure_shot FILE: the screen as it was (the Wayland tests take theirs from the compositor).
failure_shot() { [ -n "${DISPLAY:-}" ] && import -window root "$1"; }

fail() {
  echo "FAIL: $*" >&2
  # For whoever debugs the failure: the screen as it was.
  if [ -n "${E2E_FAILURE_SHOT:-}" ]; then failure_shot "$E2E_FAILURE_SHOT" 2>/dev/null || true; fi
  if [ -n "$app" ] && [ -s "$work/app.log" ]; then
    echo "--- the program's output:" >&2
    tail -n 40 "$work/app.log" >&2
  fi
  exit 1
}

# Polls until the command succeeds; a guard against hanging, not a timing claim.
eventually() {
  local tries=$1 i
  shift
  for ((i = 0; i < tries; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.25
  done
  return 1
}

# start_desktop: display, window manager, compositor, session bus, data folder.
start_desktop() {
  # The X server picks a free display itself: other tests may hold some.
  Xvfb -displayfd 7 -screen 0 1280x800x24 -nolisten tcp 7>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  eventually 80 grep -q '[0-9]' "$work/display" || fail "the virtual display did not start"
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY QT_QPA_PLATFORM=xcb
  eventually 80 xdpyinfo || fail "the virtual display does not answer"
  openbox >"$work/wm.log" 2>&1 &
  pids+=($!)
  # The nudge window is translucent: it needs a compositor to look as it does.
  xcompmgr >"$work/compositor.log" 2>&1 &
  pids+=($!)
  start_session
}

# start_session: session bus and data folder, for a display already started.
start_session() {
  eval "$(dbus-launch --sh-syntax)"
  pids+=("$DBUS_SESSION_BUS_PID")
  # No logind unless a test starts the fake one: these machines have no system bus.
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus"
  export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
  unset XDG_SESSION_ID
  mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  printf '%s' "done" | "$CLI" store set tr_onboarding_v1
}

# start_tray_host: a tray host (trayer, an XEmbed system tray); its pid in $tray_host.
start_tray_host() {
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    >"$work/tray.log" 2>&1 &
  tray_host=$!
  pids+=("$tray_host")
  eventually 80 xdotool search --pid "$tray_host" || fail "the tray host did not start"
}

# start_fake_logind: a private system bus with the fake logind on it. Commands go to it with
# logind COMMAND, which returns once the signal is on the bus.
start_fake_logind() {
  : "${FAKE_LOGIND:?FAKE_LOGIND names the fake logind}"
  cat >"$work/system-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  dbus-daemon --config-file="$work/system-bus.conf" --nofork --nopidfile \
    >"$work/system-bus.log" 2>&1 &
  pids+=($!)
  eventually 80 test -S "$work/system-bus" || fail "the private system bus did not start"
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system-bus"
  mkfifo "$work/logind.in"
  "$FAKE_LOGIND" --session-id "${1:-c1}" <"$work/logind.in" >"$work/logind.log" 2>&1 &
  pids+=($!)
  exec 8>"$work/logind.in"
  eventually 80 grep -qx ready "$work/logind.log" || fail "the fake logind did not start"
}

# start_accessibility: an accessibility bus of the test's own, and programs that speak on it
# (what a screen reader reads; tests/e2e/accessibility_walk.py walks it).
start_accessibility() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
  pids+=($!)
  eventually 80 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress || fail "the accessibility bus did not start"
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
}

logind() {
  local before
  before=$(done_count "$*")
  echo "$*" >&8
  eventually 40 done_more "$*" "$before" ||
    fail "the fake logind did not do '$*': $(cat "$work/logind.log")"
}
# How often the fake logind has done COMMAND; done_more COMMAND N: more than N times.
done_count() { grep -cx "done $1" "$work/logind.log" || true; }
done_more() { [ "$(done_count "$1")" -gt "$2" ]; }

# start_program [ARG...]: the desktop program on the demo video unless told otherwise; its
# pid in $app, its output in $work/app.log.
start_program() {
  # The fake logind's command pipe stays the test's own.
  "$PROGRAM" "${@:---camera=demo}" >>"$work/app.log" 2>&1 8>&- &
  app=$!
  pids+=("$app")
}

# The running program's state, as `trellan --status` prints it: one line of JSON.
app_status() { "$PROGRAM" --status 2>/dev/null; }
# status_is KEY VALUE: the state's KEY holds VALUE, written as JSON ('"running"', true).
status_is() { app_status | grep -qF "\"$1\":$2"; }

visible_window() { xdotool search --onlyvisible --name '^Trellan$'; }
main_window_hidden() { ! xdotool search --onlyvisible --name '^Trellan$'; }

# geometry: the main window into WIN, and where its inside is on the screen into X Y WIDTH
# HEIGHT (xdotool's own figure counts the frame wrongly). The window takes its working size and
# place after it first shows, so a test measures again after such a change.
geometry() {
  local info
  WIN=$(visible_window | head -n 1) || return 1
  [ -n "$WIN" ] || return 1
  info=$(xwininfo -id "$WIN") || return 1
  X=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")
  Y=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
  WIDTH=$(awk '/^ *Width:/ { print $NF }' <<<"$info")
  HEIGHT=$(awk '/^ *Height:/ { print $NF }' <<<"$info")
}
# click DX DY: a click at a point of the main window, from its inside's top left corner.
click() { xdotool mousemove "$((X + $1))" "$((Y + $2))" click 1; }
# titled TITLE: the shown window of that title.
titled() { xdotool search --onlyvisible --name "^$1\$"; }
# setting FIELD VALUE: the stored settings hold FIELD with VALUE (as JSON).
setting() { "$CLI" settings --json 2>/dev/null | grep -q "\"$1\":$2"; }
# open_settings: the settings button, the middle one of the three 58 px controls at the
# bottom right. The controls come back once the calibration's result card has gone, so it is
# used with eventually.
open_settings() {
  click "$((WIDTH - 24 - 58 - 10 - 29))" "$((HEIGHT - 28 - 29))"
  sleep 0.5
  titled "Trellan — Settings"
}

# The nudge window of the program: 288 x 222 and shown.
nudge_window() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    if xdotool getwindowgeometry "$id" | grep -q 'Geometry: 288x222'; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
no_nudge_window() { ! nudge_window; }

# The day's stored seconds: good_seconds, and recorded_seconds (good and poor together),
# whole seconds as the history reports them.
history_field() {
  "$CLI" history --json 2>/dev/null | tr -d ' \n' | grep -o "\"$1\":[0-9.]*" | head -1 |
    cut -d: -f2
}
good_seconds() { history_field goodSeconds; }
recorded_seconds() {
  local good poor
  good=$(history_field goodSeconds)
  poor=$(history_field poorSeconds)
  echo $((${good%.*} + ${poor%.*}))
}
seconds_above() { local s; s=$(good_seconds); [ -n "$s" ] && [ "${s%.*}" -gt "$1" ]; }
recorded_above() { local s; s=$(recorded_seconds 2>/dev/null) && [ "$s" -gt "$1" ]; }

# The video file the program has open, as "fd inode", nothing when it has none. $1 names the
# file; an open file that was since replaced counts too.
open_video() {
  local fd target
  for fd in /proc/"$app"/fd/*; do
    target=$(readlink "$fd" 2>/dev/null) || continue
    if [ "$target" = "$1" ] || [ "$target" = "$1 (deleted)" ]; then
      echo "${fd##*/} $(stat -L -c %i "$fd")"
      return 0
    fi
  done
  return 0
}
video_open() { [ -n "$(open_video "$1")" ]; }
video_closed() { [ -z "$(open_video "$1")" ]; }
