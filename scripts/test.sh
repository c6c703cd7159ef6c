#!/usr/bin/env bash
# Installs what is missing, builds build/ and the sanitizer tree build-asan/ side by side, and
# runs every test in both (arguments go to ctest, e.g. -L net). Exit code: non-zero on any
# failure, and on any sanitizer report of any process. LKS_SANITIZERS=0 leaves build-asan/ out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
if [ "${LKS_SANITIZERS:-1}" = 0 ]; then
  scripts/build.sh
  cd build
  exec ctest --output-on-failure -j "$(nproc)" "$@"
fi

mkdir -p build-asan
scripts/build-asan.sh >build-asan/build.log 2>&1 &
asan_build=$!
scripts/build.sh
if ! wait "$asan_build"; then
  tail -n 50 build-asan/build.log
  echo "The sanitizer build failed (build-asan/build.log)." >&2
  exit 1
fi

status=0
(cd build && ctest --output-on-failure -j "$(nproc)" "$@") || status=1

# Reports go to files (log_path), so that those of the helper programs the tests start count too.
reports=build-asan/sanitizer-reports
rm -rf "$reports" && mkdir -p "$reports"
echo "Running the tests under AddressSanitizer and UndefinedBehaviorSanitizer"
(cd build-asan && ctest --output-on-failure -j "$(nproc)" "$@") || status=1
if [ -n "$(ls -A "$reports")" ]; then
  for f in "$reports"/*; do
    echo "==== $f"
    cat "$f"
  done
  echo "Sanitizer reports: $(ls "$reports" | wc -l) (in $reports)." >&2
  status=1
fi
exit $status
