#!/usr/bin/env bash
# Text extraction and search speed on the 4000-page benchmark manual: the text of every page with
# `calvpdf text`, `mutool draw -F txt` and `pdftotext` in one run (wall time, peak memory, ratio to
# ours), then `calvpdf find` of a word on most pages and of a phrase found once
# (COMMON_WORD and RARE_WORD choose others).
#
# usage: bench/text_vs_peers.sh [FILE]   (default ../shared/bench/manual-4000p.pdf; needs
#        build/release/cli/calvpdf, mutool and pdftotext)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
calvpdf=${CALVPDF:-$top/build/release/cli/calvpdf}
bench_dir=${CALV_BENCH_DIR:-$top/../shared/bench}
file=${1:-$bench_dir/manual-4000p.pdf}
common=${COMMON_WORD:-工程}
rare=${RARE_WORD:-额调价系数总} # found on one page of the manual
[ -x "$calvpdf" ] || { echo "build calvpdf first: scripts/build.sh Release calvpdf" >&2; exit 2; }
[ -f "$file" ] || { echo "missing $file" >&2; exit 2; }
for tool in mutool pdftotext; do
    command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Runs a command once; prints "seconds peak-KB".
measure() {
    /usr/bin/time -f "%e %M" -o "$tmp/time" "$@" >/dev/null 2>&1 || true
    cat "$tmp/time"
}

pages=$("$calvpdf" info "$file" | sed -n 's/^pages: //p')
printf '%s: %s pages\n\n' "$(basename "$file")" "$pages"
printf '%-28s %10s %10s %12s %8s\n' tool "seconds" "ms/page" "peak MB" "ratio"
read -r ours_s ours_kb < <(measure "$calvpdf" text "$file")
row() {
    local name=$1 s=$2 kb=$3
    printf '%-28s %10s %10s %12s %8s\n' "$name" "$s" "$(echo "scale=2; $s * 1000 / $pages" | bc)" \
        "$(echo "scale=1; $kb / 1024" | bc)" "$(echo "scale=2; $s / $ours_s" | bc)"
}
row "calvpdf text" "$ours_s" "$ours_kb"
read -r s kb < <(measure mutool draw -q -F txt -o "$tmp/mutool.txt" "$file")
row "mutool draw -F txt" "$s" "$kb"
read -r s kb < <(measure pdftotext "$file" "$tmp/pdftotext.txt")
row "pdftotext" "$s" "$kb"

echo
printf '%-40s %10s %12s %10s\n' search seconds "peak MB" matches
for word in "$common" "$rare"; do
    /usr/bin/time -f "%e %M" -o "$tmp/time" "$calvpdf" find "$file" "$word" >"$tmp/find.txt" 2>/dev/null || true
    read -r s kb <"$tmp/time"
    printf '%-40s %10s %12s %10s\n' "calvpdf find $word" "$s" "$(echo "scale=1; $kb / 1024" | bc)" \
        "$(tail -n 1 "$tmp/find.txt")"
done
