#!/usr/bin/env bash
# Configures and builds build/asan: clang at -O1 with line tables, AddressSanitizer and
# UndefinedBehaviorSanitizer, libFuzzer coverage. One build serves the fuzz targets
# (scripts/fuzz.sh) and the sanitized test suite (scripts/sanitize.sh).
#
# Usage: scripts/asan-build.sh [targets...]   (no targets: everything)
#   ASAN_JOBS  compile jobs (default 2)
#   ASAN_GUI   ON to build the viewer and its tests too (default ON)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/asan"
command -v clang++ >/dev/null || { echo "asan-build.sh: clang++ is needed (apt-get install clang)" >&2; exit 2; }
export CCACHE_NOHASHDIR=true
export CCACHE_BASEDIR=$(dirname "$top")
if [ ! -f "$build/build.ninja" ]; then
  # -O1 with line tables: the usual fuzzing build, and much cheaper to compile than -O2 -g.
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
    -DCALV_FUZZ=ON -DCALV_BUILD_GUI="${ASAN_GUI:-ON}" -DCALV_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -- -j"${ASAN_JOBS:-2}" "$@"
