#!/usr/bin/env bash
# Configures and builds into build/<type>. Usage: scripts/build.sh Release|Debug [targets...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
type=${1:-Release}; shift || true
export CCACHE_NOHASHDIR=true
export CCACHE_BASEDIR=$(dirname "$top")
dir="$top/build/${type,,}"
# Warnings are errors (CALV_WERROR=OFF in the environment turns that off for a local build).
werror=${CALV_WERROR:-ON}
if [ ! -f "$dir/build.ninja" ] || ! grep -qx "CALV_WERROR:BOOL=$werror" "$dir/CMakeCache.txt"; then
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCALV_WERROR="$werror" >/dev/null
fi
cmake --build "$dir" -- "$@"
ln -sf "$dir/compile_commands.json" "$top/compile_commands.json" 2>/dev/null || true
