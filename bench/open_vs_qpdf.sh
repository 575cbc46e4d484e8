#!/usr/bin/env bash
# Opening speed: `calvpdf info` against `qpdf --show-npages` on the 4000-page benchmark manual and
# on a 1000-page file cut from it with qpdf. Both print the page count, which needs the
# cross-reference data, the catalog and the whole page tree, and nothing more.
#
# usage: bench/open_vs_qpdf.sh [RUNS]   (default 20; needs build/release/cli/calvpdf and qpdf)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
calvpdf=${CALVPDF:-$top/build/release/cli/calvpdf}
bench_dir=${CALV_BENCH_DIR:-$top/../shared/bench}
runs=${1:-20}
big=$bench_dir/manual-4000p.pdf
[ -x "$calvpdf" ] || { echo "build calvpdf first: scripts/build.sh Release calvpdf" >&2; exit 2; }
[ -f "$big" ] || { echo "missing $big" >&2; exit 2; }
command -v qpdf >/dev/null || { echo "qpdf is not installed" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
qpdf --empty --pages "$big" 1-1000 -- "$tmp/manual-1000p.pdf"

# Mean wall time of a command in milliseconds over $runs runs (after one warm-up run).
mean_ms() {
    "$@" >/dev/null 2>&1
    local start end
    start=$(date +%s%N)
    for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1; done
    end=$(date +%s%N)
    echo "scale=2; ($end - $start) / 1000000 / $runs" | bc
}

printf '%-18s %12s %12s %8s\n' file "calvpdf ms" "qpdf ms" ratio
for f in "$tmp/manual-1000p.pdf" "$big"; do
    ours=$(mean_ms "$calvpdf" info "$f")
    theirs=$(mean_ms qpdf --show-npages "$f")
    ratio=$(echo "scale=2; $ours / $theirs" | bc)
    printf '%-18s %12s %12s %8s\n' "$(basename "$f")" "$ours" "$theirs" "$ratio"
done
