#!/bin/sh
# The X server of the Windows tests that draw: Wine's Direct2D draws through
# OpenGL, which needs one, offscreen too. One Xvfb serves a whole test run,
# and those tests run in a Wine prefix of their own, whose Wine server (with
# its desktop on the display it started with) lives no longer than the run.
#
#   display.sh start STATE WINE PREFIX  starts Xvfb (its display goes into
#                                       STATE) and ends PREFIX's Wine server
#   display.sh stop STATE WINE PREFIX   ends both
#   display.sh run STATE CMD...         runs CMD with KELMORA_WINE_DISPLAY set
#                                       to that display (none without STATE)
set -eu
verb=$1
state=$2
shift 2

endWineServer() {
  if [ -d "$2" ]; then
    WINEPREFIX="$2" timeout -k 5 30 "$(dirname "$1")/wineserver" -k 2>/dev/null || true
  fi
}

case "$verb" in
start)
  endWineServer "$1" "$2"
  rm -f "$state" "$state.pid" "$state.number"
  # Apart from the caller's output, so that the test runner does not wait
  # for the server to let go of it; an hour at most, should the stop step
  # never come.
  setsid timeout 3600 Xvfb -displayfd 3 -screen 0 1920x1600x24 -nolisten tcp -noreset \
    3>"$state.number" </dev/null >/dev/null 2>&1 &
  echo $! >"$state.pid"
  for _ in $(seq 100); do
    if [ -s "$state.number" ]; then
      echo ":$(cat "$state.number")" >"$state"
      rm -f "$state.number"
      exit 0
    fi
    sleep 0.1
  done
  echo "display.sh: Xvfb did not start (install the Debian package xvfb)" >&2
  exit 1
  ;;
stop)
  endWineServer "$1" "$2"
  if [ -f "$state.pid" ]; then kill "$(cat "$state.pid")" 2>/dev/null || true; fi
  rm -f "$state" "$state.pid" "$state.number"
  ;;
run)
  if [ -s "$state" ]; then
    KELMORA_WINE_DISPLAY=$(cat "$state")
    export KELMORA_WINE_DISPLAY
  fi
  exec "$@"
  ;;
*)
  echo "display.sh: start, stop or run, not '$verb'" >&2
  exit 2
  ;;
esac
