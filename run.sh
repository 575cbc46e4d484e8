#!/usr/bin/env bash
# Installs what is missing, builds Release and starts the reader beside the sample manual.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" Release
bin="$top/build/release"
if [ -x "$bin/app/calvarix-manual" ]; then
  dist="$top/build/dist"
  mkdir -p "$dist"
  cp -f "$bin/app/calvarix-manual" "$dist/"
  cp -f "$top"/samples/manual/*.pdf "$dist/" 2>/dev/null || true
  cp -f "$top/resources/backimg.svg" "$dist/" 2>/dev/null || true
  cd "$dist"
  exec ./calvarix-manual
else
  exec "$bin/cli/calvpdf" --help
fi
