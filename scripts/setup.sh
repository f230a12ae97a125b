#!/usr/bin/env bash
# Installs what keydec needs on a Debian 12 machine.
#   scripts/setup.sh         everything the builds and tests use: the packages listed in
#                            scripts/packages/*.txt and the ru_RU.UTF-8 locale the tests run under
#   scripts/setup.sh --run   what building and running the programs needs: core.txt and gui.txt
# Quick when everything is present: it only calls apt-get for missing packages.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lists=("$here"/packages/*.txt)
case "${1:-}" in
  "") ;;
  --run) lists=("$here"/packages/core.txt "$here"/packages/gui.txt) ;;
  *) echo "usage: scripts/setup.sh [--run]" >&2; exit 2 ;;
esac

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

mapfile -t wanted < <(sed 's/#.*//' "${lists[@]}" | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
# One query for all: a package that is not installed, or not known at all, is missing. One
# whose triggers wait (another dpkg run is going on) is installed.
mapfile -t present < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${wanted[@]}" \
  2>/dev/null | sed -n 's/^i[itW]  *//p')
mapfile -t missing < <(comm -23 <(printf '%s\n' "${wanted[@]}") \
  <(printf '%s\n' "${present[@]}" | sort -u))

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  # Another apt or dpkg (a system update at boot, another build's package check) is waited for.
  apt=(apt-get -o DPkg::Lock::Timeout=600)
  as_root "${apt[@]}" update -q >/dev/null || as_root "${apt[@]}" update -q
  as_root "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi

# The suite runs once more under a Russian locale.
if [ "${1:-}" != --run ] && ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  echo "setup: generating ru_RU.UTF-8" >&2
  if [ -f /etc/locale.gen ] && grep -q 'ru_RU.UTF-8' /etc/locale.gen; then
    as_root sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  else
    echo 'ru_RU.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  fi
  as_root locale-gen >/dev/null
fi
