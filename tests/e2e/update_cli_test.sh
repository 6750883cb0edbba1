#!/bin/sh
# trellan-cli update against a release served over local HTTPS: an installation folder made
# from the built programs, a newer release signed with a test key, then check and install.
# Needs CLI, UPDATE_HELPER and RELEASE_SIGNER (paths of the built programs).
set -eu

work=$(mktemp -d /tmp/trellan-e2e-update-XXXXXX)
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The installation, as the release tarball unpacks.
inst=$work/opt/trellan-0.6.0
mkdir -p "$inst/bin" "$inst/lib/trellan"
cp "$CLI" "$inst/bin/trellan-cli"
cp "$UPDATE_HELPER" "$inst/lib/trellan/trellan-update-helper"

# The new version: the same programs and a marker only it has.
mkdir -p "$work/release/trellan-0.7.0/bin" "$work/release/trellan-0.7.0/lib/trellan" \
    "$work/release/trellan-0.7.0/share/trellan"
cp "$CLI" "$work/release/trellan-0.7.0/bin/trellan-cli"
cp "$UPDATE_HELPER" "$work/release/trellan-0.7.0/lib/trellan/"
echo "0.7.0" > "$work/release/trellan-0.7.0/share/trellan/release-marker"
# shellcheck source=update_server.sh
. "$(dirname "$0")/update_server.sh"
mark_release "$inst"
pack_release
serve_releases

# The installation byte for byte (with modes and link targets), and what lies beside it.
tree() {
    (cd "$1" && find . -printf '%y %m %p %l\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}
tree "$inst" > "$work/inst.before"
unchanged() {
    tree "$inst" > "$work/inst.now"
    cmp -s "$work/inst.before" "$work/inst.now" || fail "$1: the installation changed"
    [ "$(ls -A "$work/opt")" = "trellan-0.6.0" ] || fail "$1: left beside: $(ls -A "$work/opt")"
}

publish() {  # version signature
    printf '{"version":"%s","notes":"Test release","pub_date":"2026-12-17T06:00:00Z","platforms":{"linux-x86_64":{"url":"%s","signature":"%s"}}}\n' \
        "$1" "$base/$archive" "$2" > "$work/www/latest.json"
}

cli=$inst/bin/trellan-cli

# Usage: help on standard output, a missing or unknown action is a usage error.
"$cli" update --help | grep -q "^usage: trellan-cli update check$" || fail "update --help"
for args in "" "frob" "check extra"; do
    status=0
    # shellcheck disable=SC2086
    "$cli" update $args >/dev/null 2>&1 || status=$?
    [ "$status" = 2 ] || fail "update $args exited $status"
done

# The same version: up to date.
publish "v0.6.0" "$(cat "$work/keys/signature.b64")"
out=$("$cli" update check) || fail "check of the same version failed: $out"
[ "$out" = "Trellan is up to date (0.6.0)" ] || fail "same version: $out"

# A newer version: check names it.
publish "0.7.0" "$(cat "$work/other/signature.b64")"
out=$("$cli" update check) || fail "check failed: $out"
[ "$out" = "Trellan 0.7.0 is available (this is 0.6.0)" ] || fail "check: $out"

# Refused releases: install fails with a message naming why, and the installation is
# untouched byte for byte.
refused() {  # what version signature expected-message
    publish "$2" "$3"
    status=0
    "$cli" update install >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = 1 ] || fail "$1: install exited $status"
    grep -q "update install failed — .*$4" "$work/err" || fail "$1: $(cat "$work/err")"
    unchanged "$1"
}
refused "another key" 0.7.0 "$(cat "$work/other/signature.b64")" "key id"
refused "an old release offered as new" 0.7.0 "$(cat "$work/keys/signature-old.b64")" \
    "the manifest offers version 0.7.0 but the signature is for version 0.5.0"
refused "a newer manifest for the same archive" 0.9.0 "$(cat "$work/keys/signature.b64")" \
    "the signature is for version 0.7.0"

# Only a folder a release made is replaced: a prefix install, or a release folder with a file
# added, is sent to the download page.
cp "$inst/share/trellan/release-files" "$work/release-files"
echo "mine" > "$inst/notes.txt"
tree "$inst" > "$work/inst.before"
publish "0.7.0" "$(cat "$work/keys/signature.b64")"
status=0
"$cli" update install >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "install into a changed folder exited $status"
grep -q "not unpacked from a Trellan release.*download" "$work/err" || fail "changed: $(cat "$work/err")"
unchanged "a changed folder"
rm "$inst/notes.txt"
tree "$inst" > "$work/inst.before"

prefix=$work/prefix
mkdir -p "$prefix/bin" "$prefix/lib/trellan" "$prefix/share/doc/other"
cp "$CLI" "$prefix/bin/trellan-cli"
cp "$UPDATE_HELPER" "$prefix/lib/trellan/"
echo "someone else's" > "$prefix/share/doc/other/README"
echo "#!/bin/sh" > "$prefix/bin/other-program"
status=0
"$prefix/bin/trellan-cli" update install >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "install into a prefix exited $status"
grep -q "download the new version from https://" "$work/err" || fail "prefix: $(cat "$work/err")"
[ "$(cat "$prefix/share/doc/other/README")" = "someone else's" ] || fail "the prefix changed"
[ -e "$prefix/bin/other-program" ] || fail "the prefix lost a program"

# Without a trusted certificate the check fails.
status=0
TRELLAN_UPDATE_CA_FILE= "$cli" update check >/dev/null 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "a check against an untrusted server exited $status"
grep -q "update check failed" "$work/err" || fail "untrusted: $(cat "$work/err")"

unchanged "after the refusals"

# Rightly signed: install swaps the new folder in.
publish "0.7.0" "$(cat "$work/keys/signature.b64")"
"$cli" update install >"$work/out" 2>"$work/err" || fail "install failed: $(cat "$work/err")"
grep -q "^downloading: [0-9]*%$" "$work/out" || fail "no progress: $(cat "$work/out")"
if grep -q "^downloading: 100%$" "$work/out"; then fail "progress reached 100%"; fi
grep -q "^installed Trellan 0.7.0 into $inst; restart Trellan to use it$" "$work/out" ||
    fail "install said: $(cat "$work/out")"
[ "$(cat "$inst/share/trellan/release-marker")" = "0.7.0" ] || fail "the marker is missing"
[ "$(ls -A "$work/opt")" = "trellan-0.6.0" ] || fail "left beside: $(ls -A "$work/opt")"
"$inst/bin/trellan-cli" --help >/dev/null || fail "the new program does not run"
echo "update e2e: ok"
