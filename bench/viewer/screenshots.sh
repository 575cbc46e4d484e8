#!/usr/bin/env bash
# Screenshots of the launcher and of the viewer window with the sample manual under Xvfb.
# Needs xvfb, xauth, imagemagick and xdotool. Usage: bench/viewer/screenshots.sh [outdir]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$top/build/screenshots}
mkdir -p "$out"
dist=$(mktemp -d)
trap 'rm -rf "$dist"' EXIT
cp "$top/build/release/app/calvarix-manual" "$top"/samples/manual/*.pdf "$top/resources/backimg.svg" "$dist/"
cd "$dist"
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  ./calvarix-manual & pid=$!
  sleep 3
  import -window root "'"$out"'/launcher.png"
  # The launcher is centred on the 1280x900 screen; "阅读用户手册" is at (97,103)+(69,18) inside it.
  xdotool mousemove $(( (1280-512)/2 + 166 )) $(( (900-239)/2 + 121 )) click 1
  sleep 6
  import -window root "'"$out"'/viewer.png"
  kill $pid || true
'
echo "screenshots in $out"
