#!/bin/sh
# Runs one Windows program under Wine: the cross build's emulator, for the
# build's own steps and for CTest. Its output comes when it ends.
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
# stays up until ten minutes after its last program: a server that shuts
# down just as the next program connects fails that program at its start,
# so within a build and its test run it should start once (the test script
# stops it at the end). Wine's own background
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
  if "$(dirname "$wine")/wineserver" -p600 >/dev/null 2>&1 </dev/null; then
    timeout -k 10 120 "$wine" cmd /c exit >/dev/null 2>&1 </dev/null || true
  fi' sh "$wine"

# A program spoken to while it runs (KELMORA_WINE_DIRECT set) gets its
# streams as they are.
if [ -n "${KELMORA_WINE_DIRECT:-}" ]; then
  exec timeout -k 10 "${KELMORA_WINE_TIMEOUT:-900}" "$wine" "$@"
fi

# Under a heavy load Wine now and then fails to start a program: it ends at
# once with an error status and not a line of output. Such a run is tried
# once more; a program that ran prints something before it fails.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  status=0
  timeout -k 10 "${KELMORA_WINE_TIMEOUT:-900}" "$wine" "$@" >"$out" 2>"$err" || status=$?
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$status" -eq 124 ]; then break; fi
  echo "wine-run.sh: $1 ended with status $status and no output; running it again" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"
