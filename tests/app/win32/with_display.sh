#!/bin/sh
# Runs a command with an X display of its own: a virtual 1280x1024 screen, started for the
# command and stopped after it. Xvfb picks a free display number itself, so runs side by side
# never take the same one.
#   with_display.sh COMMAND...
#
# With KEYDEC_SCREENSHOTS naming a folder, a program can have part of the screen saved there:
# it writes NAME.request holding the X geometry to take (WIDTHxHEIGHT+LEFT+TOP) and waits
# until the request is gone; the picture is then NAME.png.
set -u
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
i=0
until [ -s "$dir/display" ]; do
  i=$((i + 1))
  if [ $i -gt 200 ] || ! kill -0 $server 2>/dev/null; then
    echo "with_display.sh: Xvfb did not start" >&2
    cat "$dir/log" >&2
    rm -rf "$dir"
    exit 1
  fi
  sleep 0.05
done
DISPLAY=:$(head -n 1 "$dir/display")
export DISPLAY

watcher=
shots=${KEYDEC_SCREENSHOTS:-}
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  (
    while :; do
      for request in "$shots"/*.request; do
        [ -e "$request" ] || continue
        import -window root -crop "$(cat "$request")" +repage "${request%.request}.png"
        rm -f "$request"
      done
      sleep 0.1
    done
  ) &
  watcher=$!
fi

"$@"
status=$?
[ -n "$watcher" ] && kill $watcher 2>/dev/null
kill $server 2>/dev/null
wait $server 2>/dev/null
rm -rf "$dir"
exit $status
