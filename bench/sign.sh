#!/usr/bin/env bash
# Signing and verifying the 4000-page benchmark manual. Signing: `calvpdf sign` against a plain
# `calvpdf save` of the same file (what signing adds: a trial signature, the patch and one pass
# over the written file for the digest). Verifying: `calvpdf signatures` against `pdfsig` on the
# signed file. Reports the mean wall and CPU time over RUNS runs and the peak resident memory
# (GNU time).
#
# usage: bench/sign.sh [RUNS]   (default 5; needs build/release/cli/calvpdf, pdfsig)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
calvpdf=${CALVPDF:-$top/build/release/cli/calvpdf}
bench_dir=${CALV_BENCH_DIR:-$top/../shared/bench}
runs=${1:-5}
in=$bench_dir/manual-4000p.pdf
cert=$top/tests/fixtures/certificates/signer.pfx
[ -x "$calvpdf" ] || { echo "build calvpdf first: scripts/build.sh Release calvpdf" >&2; exit 2; }
[ -f "$in" ] || { echo "missing $in" >&2; exit 2; }
for tool in pdfsig /usr/bin/time bc; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

. "$(dirname "$0")/measure.sh"

row() {
    local label=$1 wall cpu peak
    shift
    read -r wall cpu peak <<<"$(measure "$@")"
    printf '%-34s %8s ms %8s ms CPU %8s KiB\n' "$label" "$wall" "$cpu" "$peak"
}

echo "input: $in ($(stat -c %s "$in") bytes), $runs runs each"
row "calvpdf save (plain)" "$calvpdf" save "$in" "$tmp/plain.pdf"
row "calvpdf sign" "$calvpdf" sign "$in" "$tmp/signed.pdf" --cert "$cert" --cert-password secret \
    --reason Benchmark --location Here --contact bench
echo "signed file: $(stat -c %s "$tmp/signed.pdf") bytes"
row "calvpdf signatures (verify)" "$calvpdf" signatures "$tmp/signed.pdf"
row "pdfsig (verify)" pdfsig "$tmp/signed.pdf"
"$calvpdf" signatures "$tmp/signed.pdf" | grep -E 'valid|covers'
pdfsig "$tmp/signed.pdf" 2>&1 | grep -E 'Validation|Total'
