#!/bin/sh
# The X server the windows of a Wine test run are drawn on: one Xvfb per run, started with the
# run's prefix and stopped with it, on a display number nobody else uses.
#   wine-display.sh start FILE          starts it; FILE gets its display number
#   wine-display.sh stop FILE           stops it
#   wine-display.sh run FILE COMMAND..  runs COMMAND with DISPLAY set to it
set -eu
what=$1 file=$2
shift 2
case "$what" in
  start)
    rm -f "$file" "$file.pid" "$file.new"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file.new" >/dev/null 2>&1 &
    echo $! >"$file.pid"
    i=0
    while [ ! -s "$file.new" ]; do
      i=$((i + 1))
      if [ $i -gt 100 ] || ! kill -0 "$(cat "$file.pid")" 2>/dev/null; then
        echo "wine-display.sh: Xvfb did not start" >&2
        exit 1
      fi
      sleep 0.1
    done
    mv "$file.new" "$file"
    ;;
  stop)
    if [ -s "$file.pid" ]; then kill "$(cat "$file.pid")" 2>/dev/null || true; fi
    rm -f "$file" "$file.pid" "$file.new"
    ;;
  run)
    if [ -s "$file" ]; then DISPLAY=:$(cat "$file"); export DISPLAY; fi
    exec "$@"
    ;;
  *)
    echo "usage: wine-display.sh start|stop|run FILE [COMMAND...]" >&2
    exit 2
    ;;
esac
