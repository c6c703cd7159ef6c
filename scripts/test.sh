#!/usr/bin/env bash
# Installs what is missing, builds build/ and the sanitizer tree build-asan/ side by side, and
# runs every test in both (arguments go to ctest, e.g. -L net). Exit code: non-zero on any
# failure, and on any sanitizer report of any process. LKS_SANITIZERS=0 leaves build-asan/ out.
# LKS_JOBS=N bounds all of it: the two builds together and each test run use N jobs at most.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${LKS_JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "LKS_JOBS must be a positive number of jobs, not '$jobs'." >&2
  exit 2
fi
scripts/deps.sh
if [ "${LKS_SANITIZERS:-1}" = 0 ]; then
  LKS_JOBS=$jobs scripts/build.sh
  cd build
  exec ctest --output-on-failure -j "$jobs" "$@"
fi

# The trees build side by side, sharing the jobs; with one job, one after the other.
mkdir -p build-asan
asan_jobs=$((jobs / 2))
if [ "$asan_jobs" = 0 ]; then
  LKS_JOBS=1 scripts/build.sh
  asan_jobs=1
fi
LKS_JOBS=$asan_jobs scripts/build-asan.sh >build-asan/build.log 2>&1 &
asan_build=$!
if [ "$jobs" -gt 1 ] && ! LKS_JOBS=$((jobs - asan_jobs)) scripts/build.sh; then
  wait "$asan_build" || true  # leave no build running behind
  exit 1
fi
reports=build-asan/sanitizer-reports
print_reports() {
  [ -d "$reports" ] && [ -n "$(ls -A "$reports")" ] || return 1
  for f in "$reports"/*; do
    echo "==== $f"
    cat "$f"
  done
  echo "Sanitizer reports: $(ls "$reports" | wc -l) (in $reports)." >&2
}
if ! wait "$asan_build"; then
  tail -n 50 build-asan/build.log
  print_reports || true  # a build-time generator's
  echo "The sanitizer build failed (build-asan/build.log)." >&2
  exit 1
fi

status=0
(cd build && ctest --output-on-failure -j "$jobs" "$@") || status=1

# Reports go to files (log_path), so that those of the helper programs the tests start count too.
rm -rf "$reports" && mkdir -p "$reports"
echo "Running the tests under AddressSanitizer and UndefinedBehaviorSanitizer"
(cd build-asan && ctest --output-on-failure -j "$jobs" "$@") || status=1
print_reports && status=1
exit $status
