# shellcheck shell=sh
# Sourced by the update tests (sh and bash): packs and signs the release made in
# $work/release/trellan-0.7.0, then serves $work/www over HTTPS on the loopback address with a
# certificate made here, and points the updater at it. Needs RELEASE_SIGNER and $work.

: "${work:?work names the test folder}" "${RELEASE_SIGNER:?RELEASE_SIGNER names the release signer}"
archive=trellan-0.7.0-linux-x86_64.tar.gz

# mark_release DIR: writes the list of what DIR holds, as the release script does, so that an
# update may replace the folder.
mark_release() {
  mkdir -p "$1/share/trellan"
  : >"$1/share/trellan/release-files"
  (cd "$1" && find . -mindepth 1 ! -path ./share/trellan/release-files -printf '%y %P\n' |
    LC_ALL=C sort) >"$work/release-files"
  cp "$work/release-files" "$1/share/trellan/release-files"
  rm -f "$work/release-files"
}

# pack_release: the archive of $work/release/trellan-0.7.0 in $work/www, signed with the test
# key in $work/keys, with the helper's built-in test key in $work/testkey and, for the tests of
# a wrong key, with another in $work/other; $work/keys/signature-old.b64 is the same key's
# signature of the same bytes as the older release 0.5.0.
pack_release() {
  mkdir -p "$work/www" "$work/keys" "$work/other" "$work/testkey"
  mark_release "$work/release/trellan-0.7.0"
  tar -C "$work/release" -czf "$work/www/$archive" trellan-0.7.0
  "$RELEASE_SIGNER" "$work/www/$archive" "$work/keys" --old 0.5.0
  "$RELEASE_SIGNER" "$work/www/$archive" "$work/other"
  "$RELEASE_SIGNER" "$work/www/$archive" "$work/testkey" --test-key
}

# serve_releases: starts the server (its process id in server_pid, its address in base) and
# sets the updater's endpoint, key and certificate authority.
serve_releases() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 2>/dev/null
  mkfifo "$work/port"
  python3 "$(dirname "$0")/update_https_server.py" "$work/www" "$work/cert.pem" "$work/key.pem" \
    "$work/port" 2>"$work/server.log" &
  server_pid=$!
  # Blocks until the server listens and writes its port.
  port=$(cat "$work/port")
  [ -n "$port" ] || fail "the HTTPS server did not start: $(cat "$work/server.log")"
  base=https://127.0.0.1:$port
  TRELLAN_UPDATE_ENDPOINT="$base/latest.json"
  TRELLAN_UPDATE_PUBLIC_KEY="$(cat "$work/keys/public.b64")"
  TRELLAN_UPDATE_CA_FILE="$work/cert.pem"
  export TRELLAN_UPDATE_ENDPOINT TRELLAN_UPDATE_PUBLIC_KEY TRELLAN_UPDATE_CA_FILE
}
