#!/usr/bin/env bash
# Runs the demo (called by run.sh once the build is done and a display exists).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=build/bin
SHOTS=build/screenshots
mkdir -p "$SHOTS"
echo "Starting the library manager..."
"$BIN/Larkspire PC Viewer" &
pid=$!
sleep 3
if [ -n "${LKS_IN_XVFB:-}" ]; then
  import -window root "$SHOTS/viewer.png" 2>/dev/null && echo "Screenshot: $SHOTS/viewer.png"
  kill "$pid" 2>/dev/null || true
fi
wait "$pid" || true
