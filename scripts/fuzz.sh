#!/usr/bin/env bash
# Fuzzes one target of fuzz/ for a bounded time with libFuzzer:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# Builds the libFuzzer programs with clang (AddressSanitizer, UndefinedBehaviorSanitizer) into
# build-fuzz/, starts from the seeds in fuzz/corpus/TARGET (read, never written), keeps what it
# finds in build-fuzz/corpus/TARGET and writes crashing inputs to build-fuzz/crashes/.
# Exit code: non-zero when an input crashed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ] || [ ! -f "fuzz/$1.cpp" ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  echo "targets: $(cd fuzz && ls -1 *.cpp | grep -v -e FuzzSupport -e SeedMain | sed 's/\.cpp$//' | tr '\n' ' ')" >&2
  exit 2
fi
target=$1 seconds=$2
shift 2
scripts/deps.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLKS_SANITIZE=ON -DLKS_FUZZ=ON -DLKS_BUILD_TESTS=OFF -DLKS_BUILD_BENCH=OFF \
  -DLKS_MODULES="viewer;epub;reader;uninstall" >/dev/null
nice cmake --build build-fuzz -j 4 --target "fuzz_$target"
mkdir -p "build-fuzz/corpus/$target" build-fuzz/crashes
export ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0  # see cmake/Sanitizers.cmake
export LSAN_OPTIONS=suppressions=$PWD/cmake/sanitizers/lsan.supp
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
exec "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="build-fuzz/crashes/$target-" "$@" "build-fuzz/corpus/$target" "fuzz/corpus/$target"
