#!/usr/bin/env bash
# The Debian package: made by CPack from the build, its file list, lintian, and, as root, a
# real install, use from the installed paths and a purge that leaves nothing behind.
#   package-check.sh SOURCE_DIR BINARY_DIR VERSION
set -euo pipefail
src=$1 bin=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$bin/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
deb="$work/keydec_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort >"$work/files"
sort >"$work/want" <<LIST
usr/bin/keydec
usr/bin/keydec-gui
usr/bin/keydec-sim
usr/share/applications/org.keydec.Keydec.desktop
usr/share/bash-completion/completions/keydec
usr/share/doc/keydec/changelog.gz
usr/share/doc/keydec/copyright
usr/share/doc/keydec/examples/99-keydec.rules
usr/share/icons/hicolor/128x128/apps/keydec.png
usr/share/icons/hicolor/256x256/apps/keydec.png
usr/share/icons/hicolor/48x48/apps/keydec.png
usr/share/icons/hicolor/scalable/apps/keydec.svg
usr/share/keydec/demo.512
usr/share/man/man1/keydec-gui.1.gz
usr/share/man/man1/keydec-sim.1.gz
usr/share/man/man1/keydec.1.gz
usr/share/metainfo/org.keydec.Keydec.metainfo.xml
usr/share/mime/packages/keydec.xml
LIST
diff -u "$work/want" "$work/files" || fail "file list"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "Depends lacks the Qt libraries"

lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'root privileges' | tee "$work/lintian" || true
! grep -q '^E:' "$work/lintian" || fail "lintian errors"

if [ "$(id -u)" -ne 0 ]; then
  echo "package-check: install part skipped (needs root)"
  exit 0
fi
# One install part at a time on this machine: builds of two checkouts side by side would
# install and purge the same package under each other.
exec 9>/tmp/keydec-package-check.lock
flock 9
if dpkg-query -W -f='${Status}' keydec 2>/dev/null | grep -q 'install ok installed'; then
  echo "package-check: install part skipped (a keydec package is installed already)"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -o DPkg::Lock::Timeout=600)  # a system update going on is waited for
cleanup() { "${apt[@]}" purge -y -q keydec >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
"${apt[@]}" install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install"; }
[ "$(/usr/bin/keydec --version)" = "keydec $version" ] || fail "installed keydec --version"
/usr/bin/keydec summary /usr/share/keydec/demo.512 | grep -q 'Дата установки' ||
  fail "installed keydec summary"
env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/keydec-gui --help | grep -q 'keydec-gui' ||
  fail "installed keydec-gui --help"
[ "$(man -w keydec)" = /usr/share/man/man1/keydec.1.gz ] || fail "man -w keydec"
[ -f /usr/share/mime/application/x-keydec-image.xml ] || fail "MIME database not updated"
# A key image is known by its name and, under any other name, by its first two bytes; the
# desktop opens it with keydec-gui.
cp "$src/samples/demo.512" "$work/key.512"
cp "$src/samples/demo.512" "$work/key-under-another-name"
for f in key.512 key-under-another-name; do
  gio info -a standard::content-type "$work/$f" | grep -q 'application/x-keydec-image' ||
    fail "$f is not known as a key image"
done
gio mime application/x-keydec-image | grep -q 'org.keydec.Keydec.desktop' ||
  fail "keydec-gui is not the application for key images"

"${apt[@]}" purge -y -q keydec >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "purge"; }
while read -r f; do
  [ ! -e "/$f" ] || fail "/$f left behind"
done <"$work/want"
[ ! -e /usr/share/mime/application/x-keydec-image.xml ] || fail "MIME type left behind"
[ ! -d /usr/share/keydec ] && [ ! -d /usr/share/doc/keydec ] || fail "folders left behind"
echo "package-check: passed"
