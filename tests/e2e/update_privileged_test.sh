#!/bin/sh
# The privileged update path as a user meets it: a release installed by root in a folder only
# root may change, trellan-cli run by an unprivileged user, pkexec (a stand-in that runs its
# arguments as root) and the helper. A genuine newer release installs; a helper asked to work
# on another folder, a tampered archive, or an installation under a folder the user owns is
# refused and changes nothing, byte for byte.
# Needs CLI, TEST_UPDATE_HELPER (the helper built with the test key), FAKE_PKEXEC and
# RELEASE_SIGNER. Runs as root (it makes the user); skipped otherwise.
set -eu

if [ "$(id -u)" != 0 ]; then echo "needs root to make a user and root-owned folders"; exit 77; fi
command -v useradd >/dev/null || { echo "useradd is missing"; exit 77; }

work=$(mktemp -d /tmp/trellan-e2e-priv-XXXXXX)
chmod 755 "$work"
# A folder chain only root may change: /tmp is writable by everyone, so not there.
vroot=$(mktemp -d /var/lib/trellan-e2e-priv-XXXXXX)
chmod 755 "$vroot"
user=trellan-e2e-$$
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
    userdel "$user" 2>/dev/null || true
    rm -rf "$work" "$vroot"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"

# pkexec's stand-in, set-user-id root where only root may change it.
mkdir -p "$vroot/tools"
cp "$FAKE_PKEXEC" "$vroot/tools/pkexec"
chmod 4755 "$vroot/tools/pkexec"

# An installation as the release tarball unpacks it, made by root.
install_release() {  # folder
    mkdir -p "$1/bin" "$1/lib/trellan"
    cp "$CLI" "$1/bin/trellan-cli"
    cp "$TEST_UPDATE_HELPER" "$1/lib/trellan/trellan-update-helper"
    mark_release "$1"
    chmod -R go-w "$1"
}
# shellcheck source=update_server.sh
. "$(dirname "$0")/update_server.sh"
inst=$vroot/opt/trellan-0.6.0
install_release "$inst"
mkdir -p "$vroot/opt/someone-else"
echo "not Trellan's" > "$vroot/opt/someone-else/data"

mkdir -p "$work/release/trellan-0.7.0/bin" "$work/release/trellan-0.7.0/lib/trellan" \
    "$work/release/trellan-0.7.0/share/trellan"
cp "$CLI" "$work/release/trellan-0.7.0/bin/trellan-cli"
cp "$TEST_UPDATE_HELPER" "$work/release/trellan-0.7.0/lib/trellan/trellan-update-helper"
echo "0.7.0" > "$work/release/trellan-0.7.0/share/trellan/release-marker"
pack_release
serve_releases
chmod a+r "$work/cert.pem" "$work/testkey/public.b64"
printf '{"version":"0.7.0","platforms":{"linux-x86_64":{"url":"%s","signature":"%s"}}}\n' \
    "$base/$archive" "$(cat "$work/testkey/signature.b64")" > "$work/www/latest.json"

tree() {
    (cd "$1" && find . -printf '%y %m %u %p %l\n' | LC_ALL=C sort &&
        find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}
snapshot() { tree "$vroot/opt" > "$work/before"; }
unchanged() {
    tree "$vroot/opt" > "$work/now"
    cmp -s "$work/before" "$work/now" || fail "$1: the installed tree changed: $(diff "$work/before" "$work/now" | head)"
}
as_user() {
    runuser -u "$user" -- env TRELLAN_UPDATE_ENDPOINT="$TRELLAN_UPDATE_ENDPOINT" \
        TRELLAN_UPDATE_PUBLIC_KEY="$(cat "$work/testkey/public.b64")" \
        TRELLAN_UPDATE_CA_FILE="$work/cert.pem" TRELLAN_UPDATE_PKEXEC="$vroot/tools/pkexec" \
        HOME=/nonexistent TMPDIR=/tmp "$@"
}
helper=$inst/lib/trellan/trellan-update-helper
signature=$(cat "$work/testkey/signature.b64")

# The helper as the user could call it through pkexec: it takes no folder, and it verifies
# what it is given itself.
snapshot
status=0
as_user "$vroot/tools/pkexec" "$helper" --install-dir "$vroot/opt/someone-else" --signature "$signature" \
    < "$work/www/$archive" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "a folder in the helper's arguments: exit $status"
grep -q "takes the signature only" "$work/err" || fail "argv: $(cat "$work/err")"
unchanged "a folder in the helper's arguments"

cp "$work/www/$archive" "$work/tampered.tar.gz"
printf 'X' | dd of="$work/tampered.tar.gz" bs=1 seek=2000 conv=notrunc 2>/dev/null
chmod a+r "$work/tampered.tar.gz"
for input in "$work/tampered.tar.gz" /dev/null; do
    status=0
    as_user "$vroot/tools/pkexec" "$helper" --signature "$signature" < "$input" 2>"$work/err" ||
        status=$?
    [ "$status" = 1 ] || fail "$input given to the helper: exit $status"
    grep -q "does not verify" "$work/err" || fail "$input: $(cat "$work/err")"
    unchanged "$input given to the helper"
done

# An installation under a folder the user owns: the user could swap what it names, so the
# helper refuses it.
mkdir -p "$vroot/opt/home-of-user"
chown "$user" "$vroot/opt/home-of-user"
owned=$vroot/opt/home-of-user/trellan-0.6.0
install_release "$owned"
snapshot
status=0
as_user "$owned/bin/trellan-cli" update install >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "an installation under the user's folder: exit $status"
grep -q "Failed to move the new app into place: .*not owned by root" "$work/err" ||
    fail "user-owned ancestor: $(cat "$work/err")"
unchanged "an installation under the user's folder"
rm -rf "$vroot/opt/home-of-user"

# The genuine release, through trellan-cli as the user: installed by the helper, owned by root.
snapshot
as_user "$inst/bin/trellan-cli" update install >"$work/out" 2>"$work/err" ||
    fail "install as the user: $(cat "$work/err")"
grep -q "^installed Trellan 0.7.0 into $inst; restart Trellan to use it$" "$work/out" ||
    fail "install said: $(cat "$work/out")"
[ "$(cat "$inst/share/trellan/release-marker")" = "0.7.0" ] || fail "the new release is not in place"
[ "$(stat -c %U "$inst/bin/trellan-cli")" = root ] || fail "the new files are not root's"
[ "$(ls -A "$vroot/opt")" = "$(printf 'someone-else\ntrellan-0.6.0')" ] ||
    fail "left beside: $(ls -A "$vroot/opt")"
[ "$(cat "$vroot/opt/someone-else/data")" = "not Trellan's" ] || fail "someone else's folder changed"
"$inst/bin/trellan-cli" --help >/dev/null || fail "the new program does not run"
echo "privileged update e2e: ok"
