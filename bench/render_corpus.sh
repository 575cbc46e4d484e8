#!/usr/bin/env bash
# Renders every page of a folder of PDFs at 96 dpi with calvpdf, mutool and pdftoppm, one file
# after the other, and prints per-file and total times with the ratios to ours.
#
# usage: bench/render_corpus.sh [FOLDER] [CALVPDF]
#   FOLDER   PDFs to render (default ../shared/corpus); passwords are read from MANIFEST.tsv
#   CALVPDF  our binary (default build/release/cli/calvpdf)
# Times are CPU seconds (user + system) of each process, which the other load on a shared machine
# disturbs less than wall time; wall times are summed too. Nothing is encoded by calvpdf
# (--no-output) or mutool (no -o); pdftoppm has no such switch and writes uncompressed PPM to a
# temporary folder. Peak memory (max RSS) is the largest of any file. A file on which any tool
# fails is left out of every total and the peak (a fast failure would flatter that tool's total);
# such files are listed after the totals.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$top/../shared/corpus}
calv=${2:-$top/build/release/cli/calvpdf}
dpi=96
for tool in mutool pdftoppm; do
  if ! command -v $tool >/dev/null; then
    echo "installing $tool" >&2
    sudo apt-get install -y --no-install-recommends mupdf-tools poppler-utils >/dev/null 2>&1 ||
      apt-get install -y --no-install-recommends mupdf-tools poppler-utils >/dev/null 2>&1
  fi
done
[ -x "$calv" ] || { echo "no calvpdf at $calv (build it: scripts/build.sh Release calvpdf)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

password_of() {
  local name=$1
  [ -f "$folder/MANIFEST.tsv" ] || return 0
  awk -F'\t' -v f="$name" '$1 == f { print $5 }' "$folder/MANIFEST.tsv"
}

# Runs a command; prints "cpu wall maxrss_kb status".
measure() {
  /usr/bin/time -f "%U %S %e %M %x" -o "$tmp/time" "$@" >/dev/null 2>"$tmp/err"
  read -r u s e m x < "$tmp/time"
  printf '%.3f %.3f %d %s\n' "$(echo "$u + $s" | bc)" "$e" "$m" "$x"
}

printf '%-48s %9s %9s %9s %8s %8s\n' file calvpdf mutool pdftoppm mu/ours ppm/ours
tc=0; tm=0; tp=0; wc=0; wm=0; wp=0; mc=0; mm=0; mp=0; counted=0; left_out=()
for f in "$folder"/*.pdf; do
  name=$(basename "$f")
  pw=$(password_of "$name")
  ours=(--no-output -r $dpi); mu=(-r $dpi); ppm=(-r $dpi)
  if [ -n "$pw" ]; then ours+=(--password "$pw"); mu+=(-p "$pw"); ppm+=(-upw "$pw"); fi
  read -r c cw cm cx < <(measure "$calv" render "$f" "${ours[@]}")
  read -r m mw mm_ mx < <(measure mutool draw "${mu[@]}" "$f")
  rm -f "$tmp"/p-*
  read -r p pw_ pm px < <(measure pdftoppm "${ppm[@]}" "$f" "$tmp/p")
  rm -f "$tmp"/p-*
  flag=""
  [ "$cx" != 0 ] && flag+=" calvpdf-failed"
  [ "$mx" != 0 ] && flag+=" mutool-failed"
  [ "$px" != 0 ] && flag+=" pdftoppm-failed"
  ratio() { echo "scale=2; if ($2 > 0) $1 / $2 else 0" | bc; }
  printf '%-48s %9.3f %9.3f %9.3f %8s %8s%s\n' "${name:0:48}" "$c" "$m" "$p" "$(ratio "$m" "$c")" "$(ratio "$p" "$c")" "$flag"
  if [ -n "$flag" ]; then left_out+=("$name:$flag"); continue; fi
  counted=$((counted + 1))
  tc=$(echo "$tc + $c" | bc); tm=$(echo "$tm + $m" | bc); tp=$(echo "$tp + $p" | bc)
  wc=$(echo "$wc + $cw" | bc); wm=$(echo "$wm + $mw" | bc); wp=$(echo "$wp + $pw_" | bc)
  [ "$cm" -gt "$mc" ] && mc=$cm; [ "$mm_" -gt "$mm" ] && mm=$mm_; [ "$pm" -gt "$mp" ] && mp=$pm
done
echo
echo "totals over the $counted files every tool rendered"
printf '%-48s %9.3f %9.3f %9.3f %8s %8s\n' "TOTAL cpu seconds" "$tc" "$tm" "$tp" \
  "$(echo "scale=2; $tm / $tc" | bc)" "$(echo "scale=2; $tp / $tc" | bc)"
printf '%-48s %9.3f %9.3f %9.3f\n' "TOTAL wall seconds" "$wc" "$wm" "$wp"
printf '%-48s %9d %9d %9d\n' "peak memory (max RSS, KiB)" "$mc" "$mm" "$mp"
echo "(ratios above 1 mean the other tool took longer than calvpdf)"
if [ ${#left_out[@]} -gt 0 ]; then
  echo "left out of the totals, a tool failed on them:"
  printf '  %s\n' "${left_out[@]}"
fi
