#!/bin/sh
# Runs one Windows program under Wine: the cross build's emulator, for the
# build's own steps and for CTest.
#
#   wine-run.sh WINE PREFIX PROGRAM [ARGUMENTS...]
#
# Quiet, in the Wine prefix PREFIX, which is created on first use, and
# without a display unless KELMORA_WINE_DISPLAY names one (an Xvfb for tests
# that open windows). Every run has a time limit, KELMORA_WINE_TIMEOUT
# seconds (default 900), so that a hanging program or Wine itself cannot
# stall a build or a test run.
set -eu
wine=$1
prefix=$2
shift 2

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer on first start.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
if [ -n "${KELMORA_WINE_DISPLAY:-}" ]; then
  export DISPLAY="$KELMORA_WINE_DISPLAY"
else
  unset DISPLAY
fi

# One caller at a time creates the prefix and starts its Wine server, which
# stays up until a minute after its last program. Wine's own background
# programs start with a fresh server; they are started here, apart from the
# caller's output, because a test runner waits for every holder of a test's
# output to let go of it (and apart from the lock: -o).
mkdir -p "$(dirname "$prefix")"
flock -o "$prefix.lock" sh -c '
  wine=$1
  if [ ! -f "$WINEPREFIX/.created" ]; then
    rm -rf "$WINEPREFIX"
    if ! timeout -k 10 300 "$wine" wineboot --init >"$WINEPREFIX.log" 2>&1 </dev/null; then
      echo "wine-run.sh: creating the Wine prefix $WINEPREFIX failed (see $WINEPREFIX.log)" >&2
      exit 1
    fi
    touch "$WINEPREFIX/.created"
  fi
  if "$(dirname "$wine")/wineserver" -p60 >/dev/null 2>&1 </dev/null; then
    timeout -k 10 120 "$wine" cmd /c exit >/dev/null 2>&1 </dev/null || true
  fi' sh "$wine"

exec timeout -k 10 "${KELMORA_WINE_TIMEOUT:-900}" "$wine" "$@"
