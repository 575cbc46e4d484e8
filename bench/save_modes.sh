#!/usr/bin/env bash
# The forms a save takes, measured:
# 1. one page turned in the 4000-page benchmark manual, saved as a revision appended to the file
#    (--incremental) against a complete save (wall time, CPU time, peak memory, bytes written);
# 2. saved sizes against qpdf: `calvpdf save` against `qpdf IN OUT` (both keep the source's form),
#    `--no-object-streams` against `qpdf --object-streams=disable`, and `--object-streams` against
#    `qpdf --object-streams=generate`, on the manual and the corpus's longest documents;
# 3. the corpus round trip in each form (default, --object-streams, --no-object-streams, and a
#    turned first page appended with --incremental), each copy checked with `qpdf --check`; files
#    whose original qpdf already rejects are counted apart.
#
# usage: bench/save_modes.sh [RUNS]   (default 3; needs build/release/cli/calvpdf, qpdf, GNU time)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
calvpdf=${CALVPDF:-$top/build/release/cli/calvpdf}
bench_dir=${CALV_BENCH_DIR:-$top/../shared/bench}
corpus=${CALV_CORPUS_DIR:-$top/../shared/corpus}
runs=${1:-3}
manual=$bench_dir/manual-4000p.pdf
[ -x "$calvpdf" ] || { echo "build calvpdf first: scripts/build.sh Release calvpdf" >&2; exit 2; }
[ -f "$manual" ] || { echo "missing $manual" >&2; exit 2; }
for tool in qpdf /usr/bin/time bc; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/measure.sh"

size() { stat -c %s "$1"; }

echo "== one page turned in $(basename "$manual") ($(size "$manual") bytes)"
printf '%-12s %8s %8s %9s %12s %12s\n' form wall-ms cpu-ms peak-KiB file-bytes new-bytes
for form in --incremental --object-streams --no-object-streams; do
    read -r wall cpu peak <<<"$(measure "$calvpdf" rotate "$manual" "$tmp/out.pdf" --angle 90 -p 1 $form)"
    bytes=$(size "$tmp/out.pdf")
    new=$bytes
    [ "$form" = --incremental ] && new=$((bytes - $(size "$manual")))
    printf '%-12s %8s %8s %9s %12s %12s\n' "${form#--}" "$wall" "$cpu" "$peak" "$bytes" "$new"
    qpdf --check "$tmp/out.pdf" >/dev/null 2>&1 || echo "  qpdf --check fails on the ${form#--} copy"
done

echo
echo "== saved sizes against qpdf (bytes; ratio ours / qpdf)"
printf '%-36s %10s %10s %10s %6s\n' "file / form" input ours qpdf ratio
long=("$manual")
for f in cjk-lshort-zh-cn-126p.pdf report-govdocs-179p.pdf thesis-geotopo-117p-mesh.pdf \
    paper-tracemonkey-xref-table.pdf form-state-tax-160f.pdf; do
    [ -f "$corpus/$f" ] && long+=("$corpus/$f")
done
for f in "${long[@]}"; do
    for pair in "default:" "no-object-streams:--object-streams=disable" "object-streams:--object-streams=generate"; do
        ours_opt=${pair%%:*}
        qpdf_opt=${pair#*:}
        if [ "$ours_opt" = default ]; then
            "$calvpdf" save "$f" "$tmp/ours.pdf" >/dev/null 2>&1 || { echo "  $f: calvpdf save failed"; continue; }
        else
            "$calvpdf" save "$f" "$tmp/ours.pdf" "--$ours_opt" >/dev/null 2>&1 || { echo "  $f: calvpdf save failed"; continue; }
        fi
        qpdf $qpdf_opt "$f" "$tmp/qpdf.pdf" >/dev/null 2>&1 || [ -f "$tmp/qpdf.pdf" ] || continue
        o=$(size "$tmp/ours.pdf")
        q=$(size "$tmp/qpdf.pdf")
        printf '%-36s %10s %10s %10s %6s\n' "$(basename "$f" | cut -c1-24) $ours_opt" "$(size "$f")" "$o" "$q" \
            "$(echo "scale=3; $o / $q" | bc)"
        rm -f "$tmp/qpdf.pdf"
    done
done

echo
echo "== corpus round trip, checked with qpdf --check"
declare -A pass fail
forms=(default object-streams no-object-streams incremental)
skipped=0
rejected_originals=0
while IFS= read -r -d '' f; do
    name=$(basename "$f")
    pw=$(awk -F'\t' -v n="$name" '$1 == n { print $5 }' "$corpus/MANIFEST.tsv" 2>/dev/null || true)
    popt=()
    qopt=()
    [ -n "$pw" ] && popt=(--password "$pw") && qopt=("--password=$pw")
    if ! qpdf --check "${qopt[@]}" "$f" >/dev/null 2>&1; then
        rejected_originals=$((rejected_originals + 1))
        continue
    fi
    for form in "${forms[@]}"; do
        rm -f "$tmp/copy.pdf"
        case $form in
        default) "$calvpdf" save "$f" "$tmp/copy.pdf" "${popt[@]}" --remove-signatures >/dev/null 2>&1 || true ;;
        incremental) "$calvpdf" rotate "$f" "$tmp/copy.pdf" --angle 90 -p 1 --incremental "${popt[@]}" >/dev/null 2>&1 || true ;;
        *) "$calvpdf" save "$f" "$tmp/copy.pdf" "--$form" "${popt[@]}" --remove-signatures >/dev/null 2>&1 || true ;;
        esac
        if [ ! -f "$tmp/copy.pdf" ]; then
            skipped=$((skipped + 1))
            echo "  $name ($form): not saved"
        elif qpdf --check "${qopt[@]}" "$tmp/copy.pdf" >/dev/null 2>&1; then
            pass[$form]=$((${pass[$form]:-0} + 1))
        else
            fail[$form]=$((${fail[$form]:-0} + 1))
            echo "  $name ($form): qpdf --check fails"
        fi
    done
done < <(find "$corpus" -maxdepth 1 -name '*.pdf' -print0 | sort -z)
for form in "${forms[@]}"; do
    printf '%-18s %4s pass %4s fail\n' "$form" "${pass[$form]:-0}" "${fail[$form]:-0}"
done
echo "originals qpdf rejects (not round-tripped): $rejected_originals; copies not saved: $skipped"
