#!/usr/bin/env bash
# The installable files: each checked by the tool its users' systems read it with, then the
# tree `cmake --install` makes, run from where it was installed.
#   files-check.sh SOURCE_DIR BINARY_DIR
set -euo pipefail
src=$1 bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

desktop-file-validate "$src/packaging/linux/org.keydec.Keydec.desktop" || fail "desktop file"
appstreamcli validate --no-net "$bin/packaging/org.keydec.Keydec.metainfo.xml" ||
  fail "AppStream metainfo"
python3 - "$src/packaging/linux/keydec.xml" <<'PY' || fail "MIME type"
import sys, xml.etree.ElementTree as ET
ns = {"m": "http://www.freedesktop.org/standards/shared-mime-info"}
t = ET.parse(sys.argv[1]).find("m:mime-type", ns)
assert t.get("type") == "application/x-keydec-image"
assert t.find("m:glob", ns).get("pattern") == "*.512"
match = t.find("m:magic/m:match", ns)
assert (match.get("offset"), match.get("value")) == ("0", r"\xaa\x55")
PY

# Manual pages: no warning from groff, and each option of the command's usage is described.
for page in keydec keydec-gui keydec-sim; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$bin/packaging/man/$page.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done
# The manual page is English: it is held against the English help.
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$bin/packaging/man/keydec.1" 2>/dev/null)
for word in $(LC_ALL=C.UTF-8 "$bin/src/cli/keydec" --help | sed -n 's/^  keydec //p' | tr ' []|' '\n\n\n\n' | grep -E '^(-|[a-z])' | sort -u); do
  grep -qF -- "$word" <<<"$text" || fail "keydec.1 does not mention '$word' of keydec --help"
done

# Bash completion, as bash calls it.
cat >"$work/complete.sh" <<SH
source /usr/share/bash-completion/bash_completion
source "$src/packaging/linux/keydec.bash-completion"
PATH="$bin/src/cli:\$PATH"
cd "$src/samples"
c() { COMP_WORDS=("\$@"); COMP_CWORD=\$((\$# - 1)); COMP_LINE="\$*"; COMP_POINT=\${#COMP_LINE}
      COMPREPLY=(); _keydec; printf '%s\n' "\${COMPREPLY[*]}"; }
SH
complete() { bash -c "source '$work/complete.sh'; c $*"; }
expect() { # words... -- expected
  local got want; want=${*: -1}; got=$(complete "${@:1:$#-1}")
  [ "$got" = "$want" ] || fail "completion of '${*:1:$#-1}': got '$got', want '$want'"
}
expect keydec su "summary"
expect keydec export demo.512 --table "''" "summary events"
expect keydec export demo.512 --format "''" "txt doc xls htm"
expect keydec summary "''" "demo.512"
expect keydec summary demo.512 --cr "--crane"
[[ " $(complete keydec read --port "''") " == *" 2 "* ]] || fail "completion of --port"
[[ " $(complete keydec "''") " == *" export "* ]] || fail "completion of the commands"

# The installed tree runs from where it is.
cmake --install "$bin" --prefix "$work/prefix" >/dev/null
"$work/prefix/bin/keydec" summary "$work/prefix/share/keydec/demo.512" >/dev/null ||
  fail "installed keydec on the installed demo key"
env -u DISPLAY -u WAYLAND_DISPLAY "$work/prefix/bin/keydec-gui" --help >/dev/null ||
  fail "installed keydec-gui --help"
echo "files-check: passed"
