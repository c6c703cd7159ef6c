#!/usr/bin/env bash
# The demo, once the build is done and a display exists (run.sh): the store simulator with the
# demo catalogue on 127.0.0.1, and the library manager against it. Under Xvfb it signs in with
# the demo account and saves screenshots; on a real display it runs until the manager is closed.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD="${LKS_BUILD_DIR:-$ROOT/build}"
BIN="$BUILD/bin"
OUT="$BUILD/demo"
SHOTS="$BUILD/screenshots"
SIM_PORT="${LKS_SIM_PORT:-18080}"
mkdir -p "$OUT" "$SHOTS"

# The demo keeps its own data folder, apart from a real installation's. Each demo run starts
# from a new user on a new store, so a second run goes through the same steps; old screenshots go.
# Nothing of the last run goes before the simulator holds the port: a run that stops on a taken
# port leaves the last run's data and screenshots as they were. The simulator reads its state
# when it starts, so the last one is only set aside until then.
fresh=""
if [ -z "${LARKSPIRE_SYSTEM_ROOT:-}" ]; then
  export LARKSPIRE_SYSTEM_ROOT="$BUILD/demo-root"
  if [ -n "${LKS_IN_XVFB:-}" ]; then fresh=1; fi
fi
STATE="$OUT/store-sim-state"
if [ -n "$fresh" ]; then
  rm -rf "$STATE.last"
  if [ -e "$STATE" ]; then mv "$STATE" "$STATE.last"; fi
fi

# A line of an earlier run's output must not pass for this run's.
rm -f "$OUT/store-sim.out"
"$BIN/store-sim" --port "$SIM_PORT" --state "$STATE" \
    --write-interface "$BIN/Interface.xml" --log "$OUT/store-sim.log" > "$OUT/store-sim.out" 2>&1 &
sim=$!
viewer=""
cleanup() {
  [ -n "$viewer" ] && kill "$viewer" 2>/dev/null
  [ -n "$sim" ] && kill "$sim" 2>/dev/null
  true
}
trap cleanup EXIT
# Its output comes in one piece: where it listens, then the demo accounts. A taken port ends it.
until grep -qs '^listening on' "$OUT/store-sim.out"; do
  if ! kill -0 "$sim" 2>/dev/null; then
    sim=""
    if [ -e "$STATE.last" ] && [ ! -e "$STATE" ]; then mv "$STATE.last" "$STATE"; fi
    cat "$OUT/store-sim.out" >&2
    echo "The store simulator did not start (port $SIM_PORT): set LKS_SIM_PORT to a free port." >&2
    exit 1
  fi
  sleep 0.1
done
cat "$OUT/store-sim.out"
if [ -n "$fresh" ]; then
  rm -rf "$STATE.last" "$LARKSPIRE_SYSTEM_ROOT"
  rm -f "$SHOTS"/*.png
fi
mkdir -p "$LARKSPIRE_SYSTEM_ROOT"
export LARKSPIRE_PROBE_URL="http://127.0.0.1:$SIM_PORT/"

# The install folder is the current folder: Interface.xml and the reader are found there.
cd "$BIN"
if [ -z "${LKS_IN_XVFB:-}" ]; then
  "./Larkspire PC Viewer"
  exit 0
fi

"./Larkspire PC Viewer" > "$OUT/viewer.out" 2>&1 &
viewer=$!
export SHOTS SIM_PORT
if ! "$ROOT/scripts/demo-steps.sh"; then
  echo "A demo step did not complete (see $OUT/viewer.out); screenshots so far are in $SHOTS/" >&2
  exit 1
fi
echo "Screenshots are in $SHOTS/"
