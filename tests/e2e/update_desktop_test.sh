#!/usr/bin/env bash
# The desktop program updates itself as a user sees it: installed in a folder of its own, it
# finds a newer release on a local HTTPS server, shows the update banner, "Update" downloads,
# verifies and swaps the release in, and "Restart" ends this run and starts the new program.
# Needs UPDATE_HELPER and RELEASE_SIGNER besides the desktop helpers.
# shellcheck source=desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"
: "${SCREEN_PROBE:?}" "${UPDATE_HELPER:?}" "${RELEASE_SIGNER:?}"

start_desktop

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

# The banner: a white pill 20 px from the top, across the middle; its main button is the one solid run
# of ink on the middle of the pill (the text's ink is thin strokes).
banner_shows() {
  local s
  geometry || return 1
  s=$("$SCREEN_PROBE" "$((X + WIDTH / 2 - 4))" "$((Y + 23))" 8 3 '#FFFFFF' 8) && [ "${s%.*}" -ge 90 ]
}
# main_button: the x of the main button's middle, from the window's left edge.
main_button() {
  local x s start=""
  geometry || return 1
  for ((x = 20; x < WIDTH - 20; x += 4)); do
    s=$("$SCREEN_PROBE" "$((X + x))" "$((Y + 40))" 4 10 '#111111' 12)
    if [ "${s%.*}" -ge 95 ]; then
      [ -n "$start" ] || start=$x
    elif [ -n "$start" ]; then
      echo $(((start + x) / 2))
      return 0
    fi
  done
  return 1
}
press_main_button() {
  local x
  x=$(main_button) || fail "no main button on the banner"
  geometry || fail "the window went away"
  xdotool mousemove "$((X + x))" "$((Y + 45))" click 1
}

eventually 240 banner_shows || fail "the update banner did not show: $(grep -i update "$work/app.log")"
eventually 40 main_button || fail "the banner has no main button"
# Pressed, the button gives way to the download's progress. A click the window manager took
# for itself is pressed again; a second press while downloading is ignored by the program.
installing() { test -e "$inst/share/trellan/release-marker" || ! main_button >/dev/null; }
for _ in 1 2 3; do
  press_main_button
  eventually 20 installing && break
done
eventually 240 test -e "$inst/share/trellan/release-marker" ||
  fail "the release was not installed: $(grep -i update "$work/app.log")"
[ "$(cat "$inst/share/trellan/release-marker")" = "0.7.0" ] || fail "another marker"
[ ! -e "$work/started" ] || fail "the new version started before Restart was pressed"
if grep -q "update install failed" "$work/app.log"; then fail "the install reported a failure"; fi

# "Restart": the old run ends cleanly and the new program starts with the same arguments.
old=$app
eventually 40 main_button || fail "the banner has no Restart button"
press_main_button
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
