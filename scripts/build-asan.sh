#!/usr/bin/env bash
# Configures and builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (its own programs in build-asan/bin). scripts/test.sh runs its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLKS_SANITIZE=ON >/dev/null
cmake --build build-asan -j "${LKS_JOBS:-$(nproc)}"
