#!/usr/bin/env bash
# Saving speed and memory: `calvpdf save` against `qpdf IN OUT` and `mutool clean IN OUT` on the
# 4000-page benchmark manual, once plain and once with AES-256 (user "u", owner "o"). Reports the
# mean wall time over RUNS runs and the peak resident memory (GNU time), with ratios to ours.
#
# usage: bench/save_vs_qpdf.sh [RUNS]   (default 5; needs build/release/cli/calvpdf, qpdf, mutool)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
calvpdf=${CALVPDF:-$top/build/release/cli/calvpdf}
bench_dir=${CALV_BENCH_DIR:-$top/../shared/bench}
runs=${1:-5}
in=$bench_dir/manual-4000p.pdf
[ -x "$calvpdf" ] || { echo "build calvpdf first: scripts/build.sh Release calvpdf" >&2; exit 2; }
[ -f "$in" ] || { echo "missing $in" >&2; exit 2; }
for tool in qpdf mutool /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
out=$tmp/out.pdf

# "mean-ms peak-kib" of a command over $runs runs (after one warm-up run).
measure() {
    "$@" >/dev/null 2>&1
    local start end peak=0 kib
    start=$(date +%s%N)
    for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1; done
    end=$(date +%s%N)
    kib=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)
    echo "$(echo "scale=1; ($end - $start) / 1000000 / $runs" | bc) $kib"
}

row() { # label ours... :: qpdf... :: mutool...
    local label=$1
    shift
    local ours=() qpdf=() mutool=() part=0
    for a in "$@"; do
        if [ "$a" = "::" ]; then part=$((part + 1)); continue; fi
        case $part in 0) ours+=("$a") ;; 1) qpdf+=("$a") ;; 2) mutool+=("$a") ;; esac
    done
    read -r ot om <<<"$(measure "${ours[@]}")"
    read -r qt qm <<<"$(measure "${qpdf[@]}")"
    read -r mt mm <<<"$(measure "${mutool[@]}")"
    printf '%-8s %10s %10s %10s %8s %8s %12s %12s %12s\n' "$label" "$ot" "$qt" "$mt" \
        "$(echo "scale=2; $ot / $qt" | bc)" "$(echo "scale=2; $ot / $mt" | bc)" "$om" "$qm" "$mm"
}

printf '%-8s %10s %10s %10s %8s %8s %12s %12s %12s\n' case "ours ms" "qpdf ms" "mutool ms" "/qpdf" "/mutool" \
    "ours KiB" "qpdf KiB" "mutool KiB"
row plain "$calvpdf" save "$in" "$out" :: qpdf "$in" "$out" :: mutool clean "$in" "$out"
row aes256 "$calvpdf" save "$in" "$out" --encrypt aes-256 --user-password u --owner-password o \
    :: qpdf --encrypt u o 256 -- "$in" "$out" \
    :: mutool clean -E aes-256 -U u -O o "$in" "$out"
