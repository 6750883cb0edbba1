# shellcheck shell=sh
# Sourced by the update tests (sh and bash): packs and signs the release made in
# $work/release/trellan-0.7.0, then serves $work/www over HTTPS on the loopback address with a
# certificate made here, and points the updater at it. Needs RELEASE_SIGNER and $work.

: "${work:?work names the test folder}" "${RELEASE_SIGNER:?RELEASE_SIGNER names the release signer}"
archive=trellan-0.7.0-linux-x86_64.tar.gz

# pack_release: the archive in $work/www, signed with the test key in $work/keys and, for the
# tests of a wrong key, with another in $work/other.
pack_release() {
  mkdir -p "$work/www" "$work/keys" "$work/other"
  tar -C "$work/release" -czf "$work/www/$archive" trellan-0.7.0
  "$RELEASE_SIGNER" "$work/www/$archive" "$work/keys"
  "$RELEASE_SIGNER" "$work/www/$archive" "$work/other"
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
