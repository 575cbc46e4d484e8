#!/usr/bin/env bash
# Export and printing speed on 100 pages of the 4000-page benchmark manual at 100 % (96 dpi):
#   - one multi-page TIFF and PNG files by `calvpdf export` (drawing and encoding times apart,
#     encoding runs on a second thread) against `pdftoppm -tiff` / `-png` and `mutool draw -o x.png`;
#   - the print job of the same pages: size in bytes and time, vectors against bitmaps (300 dpi).
# Each figure is the best of RUNS runs (default 3).
#
# usage: bench/export.sh [RUNS]   (needs build/release/cli/calvpdf; pdftoppm and mutool if present)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
calvpdf=${CALVPDF:-$top/build/release/cli/calvpdf}
bench_dir=${CALV_BENCH_DIR:-$top/../shared/bench}
runs=${1:-3}
big=$bench_dir/manual-4000p.pdf
pages=1-100
[ -x "$calvpdf" ] || { echo "build calvpdf first: scripts/build.sh Release calvpdf" >&2; exit 2; }
[ -f "$big" ] || { echo "missing $big" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Best wall time of a command in seconds over $runs runs; the output folder is emptied before each.
best_s() {
    local best="" start end t
    for ((i = 0; i < runs; i++)); do
        rm -rf "$tmp/out" && mkdir -p "$tmp/out"
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        t=$(echo "scale=3; ($end - $start) / 1000000000" | bc)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}
ratio() { echo "scale=2; $1 / $2" | bc; }

echo "100 pages of $(basename "$big") at 96 dpi, best of $runs"
draw=$(best_s "$calvpdf" render "$big" -p $pages -r 96 --no-output)
tiff=$(best_s "$calvpdf" export "$big" --tiff "$tmp/out/x.tif" -p $pages)
png=$(best_s "$calvpdf" export "$big" --png "$tmp/out" -p $pages)
rm -rf "$tmp/out" && mkdir -p "$tmp/out"
"$calvpdf" export "$big" --tiff "$tmp/out/x.tif" -p $pages --timings 2>"$tmp/t1" >/dev/null
"$calvpdf" export "$big" --png "$tmp/out" -p $pages --timings 2>"$tmp/t2" >/dev/null
printf '%-34s %8s s\n' "calvpdf render (drawing only)" "$draw"
printf '%-34s %8s s   (%s)\n' "calvpdf export --tiff" "$tiff" "$(cat "$tmp/t1")"
printf '%-34s %8s s   (%s)\n' "calvpdf export --png" "$png" "$(cat "$tmp/t2")"
if command -v pdftoppm >/dev/null; then
    t=$(best_s pdftoppm -r 96 -f 1 -l 100 -tiff -tiffcompression deflate "$big" "$tmp/out/p")
    printf '%-34s %8s s   ours/theirs %s\n' "pdftoppm -tiff (deflate, one file/page)" "$t" "$(ratio "$tiff" "$t")"
    t=$(best_s pdftoppm -r 96 -f 1 -l 100 -png "$big" "$tmp/out/p")
    printf '%-34s %8s s   ours/theirs %s\n' "pdftoppm -png" "$t" "$(ratio "$png" "$t")"
fi
if command -v mutool >/dev/null; then
    t=$(best_s mutool draw -q -r 96 -o "$tmp/out/x%d.png" "$big" $pages)
    printf '%-34s %8s s   ours/theirs %s\n' "mutool draw -o x.png" "$t" "$(ratio "$png" "$t")"
fi

echo "print job of the same pages on A4 (fit):"
vec=$(best_s "$calvpdf" print "$big" -p $pages -o "$tmp/out/v.pdf")
"$calvpdf" print "$big" -p $pages -o "$tmp/v.pdf" >/dev/null
img=$(best_s "$calvpdf" print "$big" -p $pages -o "$tmp/out/i.pdf" --image --dpi 300)
"$calvpdf" print "$big" -p $pages -o "$tmp/i.pdf" --image --dpi 300 >/dev/null
vs=$(stat -c %s "$tmp/v.pdf")
is=$(stat -c %s "$tmp/i.pdf")
printf '%-34s %8s s %12s bytes\n' "vectors" "$vec" "$vs"
printf '%-34s %8s s %12s bytes   (%sx the vector job)\n' "bitmaps at 300 dpi" "$img" "$is" "$(ratio "$is" "$vs")"
