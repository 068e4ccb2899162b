#!/bin/sh
# The X server of the Windows tests that draw: Wine's Direct2D draws through
# OpenGL, which needs one, offscreen too. One Xvfb serves a whole test run,
# and those tests run in a Wine prefix of their own, whose Wine server (with
# its desktop on the display it started with) lives no longer than the run.
#
#   display.sh start STATE WINE PREFIX  starts Xvfb (its display goes into
#                                       STATE) and PREFIX's Wine server anew
#                                       on it
#   display.sh stop STATE WINE PREFIX   ends both
#   display.sh run STATE CMD...         runs CMD with KELMORA_WINE_DISPLAY set
#                                       to that display (none without STATE)
set -eu
# Mesa's software renderer, which draws Wine's OpenGL on Xvfb, draws on the
# caller's thread: no worker threads to be cut off as a Wine program exits,
# and fewer threads on a shared machine.
export LP_NUM_THREADS=0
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
  rm -f "$state" "$state.pid" "$state.number" "$state.display"
  # Apart from the caller's output, so that the test runner does not wait
  # for the server to let go of it; an hour at most, should the stop step
  # never come.
  setsid timeout 3600 Xvfb -displayfd 3 -screen 0 1920x1600x24 -nolisten tcp -noreset \
    3>"$state.number" </dev/null >/dev/null 2>&1 &
  echo $! >"$state.pid"
  for _ in $(seq 100); do
    if [ -s "$state.number" ]; then
      echo ":$(cat "$state.number")" >"$state.display"
      rm -f "$state.number"
      break
    fi
    sleep 0.1
  done
  if [ ! -s "$state.display" ]; then
    echo "display.sh: Xvfb did not start (install the Debian package xvfb)" >&2
    exit 1
  fi
  # The Wine server and its desktop start here, on the display, before any
  # test: a desktop started by two tests at once ends one of them.
  KELMORA_WINE_DISPLAY=$(cat "$state.display") \
    "$(dirname "$0")/../../cmake/wine-run.sh" "$1" "$2" cmd /c exit </dev/null >/dev/null 2>&1
  mv "$state.display" "$state"
  ;;
stop)
  endWineServer "$1" "$2"
  if [ -f "$state.pid" ]; then kill "$(cat "$state.pid")" 2>/dev/null || true; fi
  rm -f "$state" "$state.pid" "$state.number" "$state.display"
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
