#!/usr/bin/env bash
# The demo, once the build is done and a display exists (run.sh): the store simulator with the
# demo catalogue on 127.0.0.1, and the library manager against it. Under Xvfb it signs in with
# the demo account and saves screenshots; on a real display it runs until the manager is closed.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=build/bin
OUT=build/demo
SHOTS=build/screenshots
SIM_PORT="${LKS_SIM_PORT:-18080}"
mkdir -p "$OUT" "$SHOTS"

# The demo keeps its own data folder, apart from a real installation's.
export LARKSPIRE_SYSTEM_ROOT="${LARKSPIRE_SYSTEM_ROOT:-$PWD/build/demo-root}"
mkdir -p "$LARKSPIRE_SYSTEM_ROOT"

"$BIN/store-sim" --port "$SIM_PORT" --state "$OUT/store-sim-state" \
    --write-interface "$BIN/Interface.xml" --log "$OUT/store-sim.log" > "$OUT/store-sim.out" 2>&1 &
sim=$!
cleanup() { kill "$sim" 2>/dev/null || true; }
trap cleanup EXIT
until grep -q '^listening on' "$OUT/store-sim.out"; do
  kill -0 "$sim" 2>/dev/null || { cat "$OUT/store-sim.out"; exit 1; }
  sleep 0.1
done
cat "$OUT/store-sim.out"
export LARKSPIRE_PROBE_URL="http://127.0.0.1:$SIM_PORT/"

if [ -z "${LKS_IN_XVFB:-}" ]; then
  "$BIN/Larkspire PC Viewer"
  exit 0
fi

shot() {  # shot NAME: the whole screen into build/screenshots/NAME.png
  import -window root "$SHOTS/$1.png" 2>/dev/null && echo "Screenshot: $SHOTS/$1.png"
}
wait_window() {  # wait_window TITLE-PATTERN [seconds]: the window id, once it is mapped
  local i
  for ((i = 0; i < ${2:-20} * 10; i++)); do
    local id
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

"$BIN/Larkspire PC Viewer" > "$OUT/viewer.out" 2>&1 &
viewer=$!
sleep 3
shot viewer-start
if [ -x scripts/demo-steps.sh ]; then
  scripts/demo-steps.sh "$SHOTS" || echo "Some demo steps did not complete."
fi
kill "$viewer" 2>/dev/null || true
wait "$viewer" 2>/dev/null || true
echo "Screenshots are in $SHOTS/"
