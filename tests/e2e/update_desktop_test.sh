#!/usr/bin/env bash
# The desktop program updates itself as a user sees it: installed in a folder of its own, it
# finds a newer release on a local HTTPS server, shows the update banner, "Update" downloads,
# verifies and swaps the release in, and "Restart" ends this run and starts the new program.
# Needs UPDATE_HELPER and RELEASE_SIGNER besides the desktop helpers.
# shellcheck source=desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"
: "${UPDATE_HELPER:?}" "${RELEASE_SIGNER:?}"

start_desktop
start_accessibility

# The installation, as the release tarball unpacks.
inst=$work/opt/trellan-0.6.0
mkdir -p "$inst/bin" "$inst/lib/trellan"
cp "$PROGRAM" "$inst/bin/trellan"
cp "$CLI" "$inst/bin/trellan-cli"
cp "$UPDATE_HELPER" "$inst/lib/trellan/trellan-update-helper"

# The new release: its bin/trellan tells that it started (with its process id, which the test
# then owns) and runs the program kept beside it; a marker only it has.
new=$work/release/trellan-0.7.0
mkdir -p "$new/bin" "$new/lib/trellan" "$new/share/trellan"
cp "$PROGRAM" "$new/lib/trellan/trellan-program"
cp "$CLI" "$new/bin/trellan-cli"
cp "$UPDATE_HELPER" "$new/lib/trellan/trellan-update-helper"
cat >"$new/bin/trellan" <<'EOF'
#!/bin/sh
echo "$$" >"$TRELLAN_TEST_STARTED"
exec "$(dirname "$0")/../lib/trellan/trellan-program" "$@"
EOF
chmod +x "$new/bin/trellan"
echo "0.7.0" >"$new/share/trellan/release-marker"
# shellcheck source=update_server.sh
source "$(dirname "$0")/update_server.sh"
mark_release "$inst"
pack_release
serve_releases
pids+=("$server_pid")
printf '{"version":"0.7.0","platforms":{"linux-x86_64":{"url":"%s","signature":"%s"}}}\n' \
  "$base/$archive" "$(cat "$work/keys/signature.b64")" >"$work/www/latest.json"

export TRELLAN_TEST_STARTED="$work/started"

PROGRAM=$inst/bin/trellan
start_program --camera demo
eventually 120 visible_window || fail "the main window did not show"
working_size() { geometry && [ "$WIDTH" -eq 900 ]; }
eventually 120 working_size || fail "the window did not take its working size"

# The banner's buttons are found as a screen reader finds them (on an accessibility bus of the
# test's own) and pressed with the pointer, as a user presses them.
button_at() { /usr/bin/python3 "$(dirname "$0")/accessibility_walk.py" where "$1"; }
# The calibration's overlay holds the pointer while it shows (the start-up calibration runs
# beside the update check): presses wait for it to go.
ready() { status_is calibration '"idle"' && status_is page '"none"'; }
press() {
  local at
  eventually 120 ready || fail "the program did not settle: $(app_status)"
  at=$(button_at "$1") || fail "no \"$1\" button on the banner"
  xdotool mousemove "${at% *}" "${at#* }" click 1
}

eventually 240 button_at Update || fail "the update banner did not show: $(grep -i update "$work/app.log")"
# Pressed, the button gives way to the download's progress. A click the window manager took
# for itself is pressed again; a second press while downloading is ignored by the program.
installing() { test -e "$inst/share/trellan/release-marker" || ! button_at Update >/dev/null; }
for _ in 1 2 3; do
  press Update
  eventually 20 installing && break
done
eventually 240 test -e "$inst/share/trellan/release-marker" ||
  fail "the release was not installed: $(grep -i update "$work/app.log")"
[ "$(cat "$inst/share/trellan/release-marker")" = "0.7.0" ] || fail "another marker"
[ ! -e "$work/started" ] || fail "the new version started before Restart was pressed"
if grep -q "update install failed" "$work/app.log"; then fail "the install reported a failure"; fi

# "Restart": the old run ends cleanly and the new program starts with the same arguments.
old=$app
eventually 40 button_at Restart || fail "the banner has no Restart button"
# Ended: gone, or a zombie until the wait below.
ended() {
  local state
  state=$(ps -o stat= -p "$old" 2>/dev/null)
  [ -z "$state" ] || [ "${state:0:1}" = Z ] || [ -e "$work/started" ]
}
for _ in 1 2 3; do
  press Restart
  eventually 40 ended && break
done
wait "$old" || fail "the old version did not end cleanly"
[ "$(ls -A "$work/opt")" = "trellan-0.6.0" ] || fail "left beside: $(ls -A "$work/opt")"
eventually 120 test -s "$work/started" || fail "the new version did not start"
app=$(cat "$work/started")
pids+=("$app")
eventually 120 visible_window || fail "the new version's window did not show"
tr '\0' ' ' <"/proc/$app/cmdline" | grep -q -- "--camera demo" ||
  fail "the new version lost the arguments: $(tr '\0' ' ' <"/proc/$app/cmdline")"
# Not this shell's child: it ends when told, and the session ends only after it has.
kill -TERM "$app"
gone() { ! kill -0 "$app" 2>/dev/null; }
eventually 120 gone || fail "the new version did not end"
echo "ok"
