#!/usr/bin/env bash
# The Debian package end to end: built with CPack, installed with apt, both programs run from
# /usr/bin with no model or clip file on disk, and a purge leaves none of its files behind.
#   deb_install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "installing a package needs root"
command -v apt-get >/dev/null && command -v dpkg-deb >/dev/null || skip "no apt on this machine"
fail() { echo "FAILED: $*" >&2; exit 1; }

work=$(mktemp -d)
cleanup() {
  if dpkg-query -W -f='${Status}' trellan 2>/dev/null | grep -q installed; then
    DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq trellan >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/trellan_*_amd64.deb)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(basename "$deb")" = "trellan_${version}_amd64.deb" ] || fail "package named $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6core6 libopencv-core libbrotli1 qml6-module-qtquick qt6-qpa-plugins qt6-wayland \
  libwayland-client0; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
contents=$(dpkg-deb -c "$deb")
if grep -E '\.(tflite|binarypb|task|mp4)$' <<<"$contents"; then fail "the package carries model or clip files"; fi

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install"; }
mapfile -t files < <(dpkg -L trellan)
app_id=app.trellan.Trellan
for expected in /usr/bin/trellan /usr/bin/trellan-cli \
  /usr/share/applications/$app_id.desktop /usr/share/metainfo/$app_id.metainfo.xml \
  /usr/share/trellan/autostart/$app_id.desktop \
  /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
  /usr/share/icons/hicolor/16x16/apps/$app_id.png /usr/share/icons/hicolor/256x256/apps/$app_id.png; do
  [ -f "$expected" ] || fail "$expected is not installed"
done

# Run from elsewhere, without the development override.
cd "$work"
unset TRELLAN_MODEL_DIR
/usr/bin/trellan-cli --version | grep -qx "trellan-cli $version" || fail "trellan-cli --version"
QT_QPA_PLATFORM=offscreen /usr/bin/trellan --version | grep -q "$version" || fail "trellan --version"
cp "$source/tests/fixtures/vision/portrait.jpg" "$work/"
run=(/usr/bin/trellan-cli detect portrait.jpg)
if command -v strace >/dev/null; then
  strace -f -qq -e trace=openat -o "$work/opened" "${run[@]}" >"$work/detect.json"
  if grep -E '\.(tflite|binarypb|task|mp4)"' "$work/opened"; then fail "detect opened a model or clip file"; fi
else
  "${run[@]}" >"$work/detect.json"
fi
jq -e '.pose | length == 33' "$work/detect.json" >/dev/null || fail "detect found no pose: $(cat "$work/detect.json")"

DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq trellan >/dev/null 2>&1 || fail "purge"
for f in "${files[@]}"; do
  [ -d "$f" ] && continue
  [ -e "$f" ] && fail "$f is left after the purge"
done
[ -e /usr/share/trellan ] && fail "/usr/share/trellan is left after the purge"
echo "trellan_${version}_amd64.deb installs, runs and purges cleanly"
