#!/usr/bin/env bash
# The README's commands on a new machine: a minimal Debian 12 (debootstrap --variant=minbase,
# plus git and ca-certificates) in a chroot, a clean clone of the current commit in it, then
# ./run.sh (no display there: it prints the tables) and ./test.sh, each installing what it
# needs. Says how many packages each step installed; exits with the first failing step's status.
#   scripts/fresh-debian.sh            ./run.sh, then the full ./test.sh
#   scripts/fresh-debian.sh --quick    ./run.sh, then ./test.sh --quick
#   scripts/fresh-debian.sh --new-base the same, on a newly made base system
# Needs root. The base system is made once and kept in build-fresh/base, untouched; every run
# copies it afresh to build-fresh/root (the last run's copy is removed first, and left after a
# run so that a failure can be looked into), so running twice starts from the same new system.
# The downloaded packages are kept in build-fresh/apt-cache to spare the mirror. The steps run
# in namespaces of their own (mounts, processes), so nothing of them outlives the script.
# MIRROR sets the Debian mirror (default: the one this machine's apt uses).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
test_args=()
new_base=0
for a in "$@"; do
  case "$a" in
    --quick) test_args+=(--quick) ;;
    --new-base) new_base=1 ;;
    *) echo "usage: scripts/fresh-debian.sh [--quick] [--new-base]" >&2; exit 2 ;;
  esac
done
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-debian: needs root (debootstrap, mount, chroot)" >&2
  exit 2
fi

work=$top/build-fresh
base=$work/base
root=$work/root
cache=$work/apt-cache
commit=$(git -C "$top" rev-parse HEAD)
if [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
  echo "fresh-debian: uncommitted changes are not part of the run (commit $commit is)" >&2
fi

# The mirror this machine's apt uses, so that the chroot gets the same package versions.
mirror=${MIRROR:-$( (cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources \
  /etc/apt/sources.list.d/*.list 2>/dev/null || true) |
  sed -n 's/^\(URIs:\|deb\) *\(\[[^]]*\] *\)\?\(https\?:[^ ]*\/debian\/\?\)\( .*\)\?$/\3/p' |
  head -n 1)}
mirror=${mirror:-http://deb.debian.org/debian}
mirror=${mirror%/}

# Every mount below a folder, deepest first; a copy is never removed while something is mounted
# in it (a bound /dev would go with it).
unmount_below() {
  local m
  findmnt -rn -o TARGET | { grep -E "^$1(/|$)" || true; } | sort -r | while read -r m; do
    umount "$m" 2>/dev/null || umount -l "$m"
  done
}
# The run's mounts live in a mount namespace of its own and go with it on any ending; this is
# for what an older version of this script may have left.
trap 'unmount_below "$root"' EXIT
# A step runs in the background so that a signal ends it at once rather than after it: the
# first process of its namespace is killed, and the kernel kills the rest (unshare itself only
# waits for it).
child=
stop_step() {
  local first
  [ -n "$child" ] || return 0
  for first in $(cat "/proc/$child/task/$child/children" 2>/dev/null); do
    kill -KILL "$first" 2>/dev/null || true
  done
  wait "$child" 2>/dev/null || true
}
trap 'stop_step; exit 130' INT
trap 'stop_step; exit 143' TERM HUP

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
# The command in the copy as on a machine of its own: its own processes (a program elsewhere on
# this machine holding a pseudo-terminal of the same name is not seen), its own pseudo-terminals
# (as systemd mounts them: group tty), its own shared memory; /dev and /sys are this machine's.
as_a_machine() { # in the background only: it becomes unshare
  exec unshare --mount --propagation private --pid --fork --kill-child bash -c '
    set -e
    r=$1
    shift
    mount -t proc proc "$r/proc"
    mount -t sysfs sysfs "$r/sys"
    mount --bind /dev "$r/dev"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$r/dev/pts"
    mount -t tmpfs -o mode=1777 shm "$r/dev/shm"
    mount --bind "$0" "$r/var/cache/apt/archives"
    chroot "$r" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"' \
    "$cache" "$root" "$@"
}
installed() { in_root dpkg-query -W -f '${db:Status-Abbrev}\n' | grep -c '^ii'; }

if ! command -v debootstrap >/dev/null; then
  echo "fresh-debian: installing debootstrap" >&2
  apt-get install -y -q --no-install-recommends debootstrap >/dev/null
fi

if [ "$new_base" -eq 1 ] || [ ! -f "$base/.complete" ]; then
  unmount_below "$base"
  rm -rf --one-file-system "$base"
  mkdir -p "$base" "$cache"
  echo "fresh-debian: debootstrap --variant=minbase bookworm from $mirror" >&2
  debootstrap --variant=minbase --include=git,ca-certificates bookworm "$base" "$mirror" \
    >"$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log" >&2; exit 1; }
  # As an installed system has them: the point release's updates and the security archive.
  security=${mirror%/debian}/debian-security
  cat >"$base/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
  # No daemon of a package installed in the chroot may start on this machine.
  printf '#!/bin/sh\nexit 101\n' >"$base/usr/sbin/policy-rc.d"
  chmod 755 "$base/usr/sbin/policy-rc.d"
  rm -rf "$base"/var/cache/apt/archives/*.deb
  touch "$base/.complete"
fi

unmount_below "$root"
rm -rf --one-file-system "$root"
cp -a "$base" "$root"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# Not in /root: the tests that drop to user nobody run the build's programs.
git clone -q --no-checkout "$top" "$root/srv/keydec"
git -C "$root/srv/keydec" fetch -q "$top" "$commit"
git -C "$root/srv/keydec" checkout -q --detach "$commit"
mkdir -p "$cache/partial"

step() { # name, command...
  local name=$1 before after start status=0
  shift
  before=$(installed)
  start=$(date +%s)
  echo "fresh-debian: $name" >&2
  as_a_machine bash -c 'cd /srv/keydec && exec "$@"' step "$@" &
  child=$!
  wait "$child" || status=$?
  child=
  after=$(installed)
  echo "fresh-debian: $name: status $status, $((after - before)) packages installed" \
    "($after in all), $(($(date +%s) - start)) s" >&2
  return "$status"
}

echo "fresh-debian: commit $commit, $(installed) packages in the base system" >&2
step ./run.sh ./run.sh
step "./test.sh${test_args[*]:+ ${test_args[*]}}" ./test.sh "${test_args[@]}"
