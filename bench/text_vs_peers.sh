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

# Runs a command once; prints "wall-seconds peak-KB cpu-seconds" (cpu: user + system, the fairer
# figure on a shared machine).
measure() {
    /usr/bin/time -f "%e %M %U %S" -o "$tmp/time" "$@" >/dev/null 2>&1 || true
    awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$tmp/time"
}

pages=$("$calvpdf" info "$file" | sed -n 's/^pages: //p')
printf '%s: %s pages\n\n' "$(basename "$file")" "$pages"
printf '%-24s %8s %8s %12s %8s %10s\n' tool "wall s" "cpu s" "cpu ms/page" "peak MB" "cpu ratio"
read -r ours_s ours_kb ours_cpu < <(measure "$calvpdf" text "$file")
row() {
    local name=$1 s=$2 kb=$3 cpu=$4
    printf '%-24s %8s %8s %12s %8s %10s\n' "$name" "$s" "$cpu" "$(echo "scale=3; $cpu * 1000 / $pages" | bc)" \
        "$(echo "scale=1; $kb / 1024" | bc)" "$(echo "scale=2; $cpu / $ours_cpu" | bc)"
}
row "calvpdf text" "$ours_s" "$ours_kb" "$ours_cpu"
read -r s kb cpu < <(measure mutool draw -q -F txt -o "$tmp/mutool.txt" "$file")
row "mutool draw -F txt" "$s" "$kb" "$cpu"
read -r s kb cpu < <(measure pdftotext "$file" "$tmp/pdftotext.txt")
row "pdftotext" "$s" "$kb" "$cpu"

echo
printf '%-36s %8s %8s %8s  %s\n' search "wall s" "cpu s" "peak MB" result
for word in "$common" "$rare"; do
    /usr/bin/time -f "%e %M %U %S" -o "$tmp/time" "$calvpdf" find "$file" "$word" >"$tmp/find.txt" 2>/dev/null || true
    read -r s kb u sy <"$tmp/time"
    printf '%-36s %8s %8s %8s  %s\n' "calvpdf find $word" "$s" "$(echo "$u + $sy" | bc)" \
        "$(echo "scale=1; $kb / 1024" | bc)" "$(tail -n 1 "$tmp/find.txt")"
done
