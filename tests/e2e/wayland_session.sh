# shellcheck shell=bash
# Sourced by the Wayland end-to-end tests, after desktop_session.sh's helpers: a headless
# Wayland desktop of the test's own (sway with XWayland, or weston for a compositor without
# layer-shell), a session bus and a fresh data folder with onboarding done. The program starts
# with no platform chosen for it, as a user's login session starts it.
#
# sway and weston refuse to run as root: as root, the compositor runs as an unprivileged user
# made for these tests, and everything else (the program, the clients, the probes) as the test.

# shellcheck source=desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"

# The compositor's own folder: its runtime files (sockets), its configuration and its home.
compositor_home=$work/compositor
compositor_as=()

# Runs a command as the compositor's user.
prepare_compositor_user() {
  mkdir -p "$compositor_home"
  if [ "$(id -u)" = 0 ]; then
    local user=trellan-e2e
    id "$user" >/dev/null 2>&1 ||
      useradd --system --user-group --no-create-home --shell /usr/sbin/nologin "$user" ||
      fail "could not make the user $user"
    chown "$user:" "$compositor_home"
    # Only the compositor's folder is its; the rest of the test's folder stays closed.
    chmod 711 "$work"
    compositor_as=(setpriv "--reuid=$(id -u "$user")" "--regid=$(id -g "$user")"
      --clear-groups --)
    # X11's socket folder, when the compositor's XWayland is the first to make it.
    mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
  fi
  chmod 700 "$compositor_home"
}

# compositor_env: the environment a compositor starts with; nothing of the test's display. It
# becomes the compositor, so that a background start's $! is the compositor's pid.
compositor_env() {
  exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u SWAYSOCK -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$compositor_home" XDG_RUNTIME_DIR="$compositor_home" "$@"
}

# admit_test_to_xwayland: XWayland admits only the compositor's user; the test's programs too.
admit_test_to_xwayland() {
  if [ "${#compositor_as[@]}" -gt 0 ]; then
    eventually 40 "${compositor_as[@]}" env DISPLAY="$DISPLAY" xhost "+si:localuser:$(id -un)" ||
      fail "XWayland did not admit the test's user"
  fi
  eventually 40 xdpyinfo || fail "XWayland does not answer on $DISPLAY"
}

# wait_for_wayland_socket: WAYLAND_DISPLAY for the test's clients, as a full path.
wait_for_wayland_socket() {
  local socket
  eventually 80 compgen -G "$compositor_home/wayland-*[0-9]" ||
    fail "the compositor did not open its socket: $(tail -n 5 "$work/compositor.log")"
  socket=$(compgen -G "$compositor_home/wayland-*[0-9]" | head -n 1)
  export WAYLAND_DISPLAY=$socket
}

# start_sway: headless sway at 1280 x 800 with XWayland; SWAYSOCK, WAYLAND_DISPLAY and DISPLAY
# name it for the test.
start_sway() {
  prepare_compositor_user
  cat >"$compositor_home/config" <<'EOF'
xwayland enable
output HEADLESS-1 resolution 1280x800 position 0 0
default_border pixel 2
# A window that asks to come forward gets the focus (sway's default only marks it urgent).
focus_on_window_activation focus
EOF
  chmod 644 "$compositor_home/config"
  compositor_env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${compositor_as[@]}" sway -c "$compositor_home/config" >"$work/compositor.log" 2>&1 &
  pids+=($!)
  wait_for_wayland_socket
  eventually 80 compgen -G "$compositor_home/sway-ipc.*.sock" || fail "sway has no IPC socket"
  SWAYSOCK=$(compgen -G "$compositor_home/sway-ipc.*.sock" | head -n 1)
  export SWAYSOCK
  # The X display of sway's XWayland, as sway hands it to the programs it starts.
  swaymsg -q exec "printenv DISPLAY >$compositor_home/display"
  eventually 40 test -s "$compositor_home/display" ||
    fail "sway named no XWayland display: $(tail -n 5 "$work/compositor.log")"
  DISPLAY=$(cat "$compositor_home/display")
  export DISPLAY
  admit_test_to_xwayland
  unset QT_QPA_PLATFORM
  start_session
}

# start_virtual_pointer: a mouse for sway, made before the program so that its windows see a
# seat with a pointer. Commands go to it with pointer COMMAND, which returns once sway has
# handled it: "move X Y", "click".
start_virtual_pointer() {
  : "${VIRTUAL_POINTER:?VIRTUAL_POINTER names the virtual pointer}"
  mkfifo "$work/pointer.in"
  "$VIRTUAL_POINTER" 1280 800 <"$work/pointer.in" >"$work/pointer.log" 2>&1 &
  pids+=($!)
  exec 7>"$work/pointer.in"
  eventually 80 grep -qx ready "$work/pointer.log" ||
    fail "the virtual pointer did not start: $(cat "$work/pointer.log")"
}
pointer() {
  local before
  before=$(grep -cx "done $*" "$work/pointer.log" || true)
  echo "$*" >&7
  eventually 40 pointer_did "$*" "$before" || fail "the virtual pointer did not do '$*'"
}
pointer_did() { [ "$(grep -cx "done $1" "$work/pointer.log" || true)" -gt "$2" ]; }
# click_at X Y: a left click at that point of the output.
click_at() {
  pointer move "$1" "$2"
  pointer click
}

# start_weston: headless weston (no layer-shell) at 1280 x 800 with XWayland; screenshots
# through its debug protocol.
start_weston() {
  prepare_compositor_user
  # A black desktop without a panel, as the sway tests' full-screen terminal is black.
  printf '[shell]\nbackground-image=\nbackground-color=0xff000000\npanel-position=none\n' \
    >"$compositor_home/weston.ini"
  chmod 644 "$compositor_home/weston.ini"
  compositor_env "${compositor_as[@]}" weston --config="$compositor_home/weston.ini" \
    --backend=headless-backend.so --use-pixman --width=1280 --height=800 --xwayland --debug \
    --idle-time=0 >"$work/compositor.log" 2>&1 &
  pids+=($!)
  wait_for_wayland_socket
  eventually 80 grep -q 'xserver listening on display' "$work/compositor.log" ||
    fail "weston started no XWayland"
  DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/compositor.log" |
    head -n 1)
  export DISPLAY
  admit_test_to_xwayland
  unset QT_QPA_PLATFORM
  start_session
}

# start_terminal [ARG...]: a native Wayland terminal from the test's folder; its pid in $terminal.
start_terminal() {
  (cd "$work" && exec weston-terminal "$@" >"$work/terminal.log" 2>&1) &
  terminal=$!
  pids+=("$terminal")
}

# sway's windows, one a line: pid, focused, shell, x, y, width, height, app id, title.
sway_windows() {
  swaymsg -t get_tree | jq -r '.. | objects | select(.type == "con" or .type == "floating_con")
    | select(.pid != null)
    | "\(.pid) \(.focused) \(.shell) \(.rect.x) \(.rect.y) \(.rect.width) \(.rect.height) \(.app_id // .window_properties.class) \(.name)"'
}
# The windows of one process.
windows_of() { sway_windows | awk -v pid="$1" '$1 == pid'; }
has_window() { [ -n "$(windows_of "$1")" ]; }
# focused PID: sway's keyboard focus is on a window of that process.
focused() { sway_windows | awk -v pid="$1" '$1 == pid && $2 == "true" { found = 1 } END { exit !found }'; }

# screenshot FILE: the output as the user sees it (grim on sway; weston's screenshooter there).
screenshot() {
  if [ -n "${SWAYSOCK:-}" ]; then
    grim "$1"
  else
    local shots=$work/shots
    rm -rf "$shots" && mkdir -p "$shots"
    (cd "$shots" && timeout 20 weston-screenshooter) >/dev/null 2>&1 || return 1
    mv "$(compgen -G "$shots/*.png" | head -n 1)" "$1"
  fi
}
failure_shot() { screenshot "$1"; }
# share FILE X Y WIDTH HEIGHT COLOUR [TOLERANCE]: percent of the rectangle in that colour.
share() { "$SCREEN_PROBE" --image "$@"; }

# Where the nudge must be on the 1280 x 800 output: the window's right edge on the output's and
# its bottom 4 px above the output's bottom, the card 18 px inside the 288 x 222 window. The
# tests put it over black (a full-screen terminal, weston's desktop).
output_width=1280 output_height=800
nudge_x=$((output_width - 288)) nudge_y=$((output_height - 4 - 222))
card_x=$((nudge_x + 18)) card_y=$((nudge_y + 18)) card_w=248 card_h=186
black=#000000
shot=$work/shot.png
# The card's picture covers the card.
card_shows() {
  local s
  screenshot "$shot" || return 1
  s=$(share "$shot" "$((card_x + 6))" "$((card_y + 6))" "$((card_w - 12))" "$((card_h - 12))" "$black")
  [ "${s%.*}" -lt 25 ]
}
# Black all around the card, its shadow being dark: above and left of it (inside the window's
# margins), right of it and below it (the window's margins and the 4 px to the output's edge).
# The band that is not goes to $work/bands.
around_card_black() {
  local band s
  screenshot "$shot" || return 1
  for band in "$((card_x + 10)) $((card_y - 14)) $((card_w - 20)) 10" \
    "$((card_x - 14)) $((card_y + 10)) 10 $((card_h - 20))" \
    "$((card_x + card_w + 4)) $((card_y + 10)) $((output_width - card_x - card_w - 4)) $((card_h - 20))" \
    "$((card_x + 10)) $((card_y + card_h + 4)) $((card_w - 20)) $((output_height - card_y - card_h - 4))"; do
    # shellcheck disable=SC2086
    s=$(share "$shot" $band "$black") || return 1
    [ "${s%.*}" -ge 95 ] || { echo "the band at $band is only $s % black" >"$work/bands"; return 1; }
  done
}
