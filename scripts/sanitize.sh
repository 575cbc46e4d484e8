#!/usr/bin/env bash
# Runs the test suite under the sanitizers: the whole suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build/asan, shared with scripts/fuzz.sh), then the tests that use several threads built with
# ThreadSanitizer (build/tsan). Slow: run it before an issue is closed, not in CI.
#
# Usage: scripts/sanitize.sh [asan|tsan|all]   (default all)
#   SANITIZE_JOBS compile jobs (default 2; the machine is shared)
#   SANITIZE_GUI  ON to build and run the Qt tests too (default ON for asan; always OFF for tsan,
#                 whose reports from inside the Qt libraries would need their own instrumented build)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
which=${1:-all}
jobs=${SANITIZE_JOBS:-2}
export CCACHE_NOHASHDIR=true
export CCACHE_BASEDIR=$(dirname "$top")
status=0

configure() { # dir sanitizer gui
  [ -f "$1/build.ninja" ] && return
  # clang at -O1 with line tables when it is there: as good for the reports, much quicker to build.
  local compilers=() flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  if command -v clang++ >/dev/null; then
    compilers=(CC=clang CXX=clang++)
    flags=(-DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only")
  fi
  env "${compilers[@]}" cmake -S "$top" -B "$1" -G Ninja "${flags[@]}" -DCALV_SANITIZE="$2" \
    -DCALV_BUILD_GUI="$3" -DCALV_BUILD_BENCH=OFF >/dev/null
}

# Tests that run work on several threads at once.
threaded='DocumentThreads|Concurrent|TwoThreads|Concurrently|ImageCache'

if [ "$which" = asan ] || [ "$which" = all ]; then
  dir="$top/build/asan"
  ASAN_JOBS=$jobs ASAN_GUI=${SANITIZE_GUI:-ON} "$top/scripts/asan-build.sh" || exit 1
  echo "== ASan + UBSan: whole suite"
  (cd "$dir" && QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions="$top/scripts/lsan.supp":print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest -j"$jobs" --output-on-failure) || status=1
fi

if [ "$which" = tsan ] || [ "$which" = all ]; then
  dir="$top/build/tsan"
  configure "$dir" thread OFF
  cmake --build "$dir" -- -j"$jobs" pdfcore_tests calvpdf || exit 1
  echo "== TSan: threaded tests"
  (cd "$dir" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ./tests/pdfcore_tests --gtest_filter="*$(echo "$threaded" | sed 's/|/*:*/g')*") || status=1
fi
exit $status
