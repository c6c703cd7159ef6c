#!/usr/bin/env bash
# Installs what is missing, builds, starts the store simulator with the demo catalogue and the
# library manager against it. Without a display it runs under xvfb-run and saves screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${LKS_IN_XVFB:-}" ]; then
  scripts/deps.sh
  scripts/build.sh lks_run  # the three programs, the store simulator and its catalogue
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${LKS_IN_XVFB:-}" ]; then
  export LKS_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$@"
fi
exec scripts/demo.sh "$@"
