#!/usr/bin/env bash
# Configures and builds into build/ (programs in build/bin): everything, or only the targets
# given (scripts/run.sh builds what the demo runs). LKS_JOBS sets the number of jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j "${LKS_JOBS:-$(nproc)}" "${targets[@]}"
