#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang, ASan + UBSan) into build/asan and runs each
# target in turn for SECONDS (default 1200) with a seed corpus made from ../shared/corpus and our
# own fixtures. Crashes, hangs and memory blow-ups are kept under fuzz-out/<target>/ (gitignored);
# the growing corpus of each target stays in fuzz-out/<target>/corpus, so a later run goes on
# from there. Findings worth keeping become regression inputs in tests/fixtures/fuzz/<target>/.
#
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (SECONDS 0: build only)
#   FUZZ_JOBS   compile jobs for the build (default 1; the machine is shared)
#   FUZZ_CORPUS folder of third-party PDF files for seeds (default ../shared/corpus)
#   FUZZ_RSS_MB memory limit of one run in MB (default 2048)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-1200}
shift || true
jobs=${FUZZ_JOBS:-1}
corpus=${FUZZ_CORPUS:-$top/../shared/corpus}
rss=${FUZZ_RSS_MB:-2048}
build="$top/build/asan"
out="$top/fuzz-out"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$top"/tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
ASAN_JOBS=$jobs "$top/scripts/asan-build.sh" "${targets[@]}"
[ "$seconds" -gt 0 ] || exit 0 # 0: build only

# Seeds: whole documents for the targets that open files; for the others, the fixtures of their
# own kind. Every target also gets its earlier findings (tests/fixtures/fuzz/<target>/).
seed_files() {
  local target=$1
  case $target in
    fuzz_document|fuzz_parser|fuzz_navigation|fuzz_attachments|fuzz_security|fuzz_save|fuzz_annotations)
      find "$corpus" "$top/tests/fixtures" "$top/samples" -type f -name '*.pdf' -size -2M 2>/dev/null ;;
    fuzz_dct) find "$top/tests/fixtures" -type f \( -name '*.jpg' -o -name '*.jpeg' \) ;;
    fuzz_jpx) find "$top/tests/fixtures" -type f \( -name '*.jp2' -o -name '*.j2k' -o -name '*.jpx' \) ;;
    fuzz_jbig2) # the JBIG2 images of the corpus files, and the fixtures in the target's own format
      python3 "$top/scripts/jbig2-seeds.py" "$out/jbig2-seeds" "$corpus"/*.pdf >/dev/null 2>&1 &&
        find "$out/jbig2-seeds" -type f
      find "$top/tests/fixtures" -type f \( -name '*.jb2' -o -name '*.jbig2' -o -name 'fuzz-jbig2-*.bin' \) ;;
    fuzz_filters) find "$top/tests/fixtures/ccitt" -type f -name '*.fax' 2>/dev/null ;;
    fuzz_font) find /usr/share/fonts -type f \( -name '*.pfb' -o -name '*.t1' \) -size -200k 2>/dev/null | head -20
               find /usr/share/fonts/truetype -type f -name '*.ttf' -size -200k 2>/dev/null | head -10 ;;
    *) ;;
  esac
  if [ -d "$top/tests/fixtures/fuzz/${target#fuzz_}" ]; then find "$top/tests/fixtures/fuzz/${target#fuzz_}" -type f; fi
  if [ -d "$top/tests/fixtures/fuzz/$target" ]; then find "$top/tests/fixtures/fuzz/$target" -type f; fi
  # Findings of the flat layout: <target-without-prefix>-<what>.pdf, and the hand-made seeds.
  find "$top/tests/fixtures/fuzz" -maxdepth 1 -type f -name "${target#fuzz_}-*" 2>/dev/null
  find "$top/tests/fixtures/fuzz/seeds" -maxdepth 1 -type f -name "${target#fuzz_}-*" 2>/dev/null
  # Text recognition reads content streams: the content seeds serve it too.
  if [ "$target" = fuzz_text ]; then find "$top/tests/fixtures/fuzz/seeds" -maxdepth 1 -type f -name "content-*"; fi
}

for target in "${targets[@]}"; do
  dir="$out/$target"
  mkdir -p "$dir/corpus" "$dir/seeds" "$dir/findings"
  seed_files "$target" | while read -r f; do
    cp -n "$f" "$dir/seeds/$(echo "$f" | md5sum | cut -c1-12)-$(basename "$f")" 2>/dev/null || true
  done
  echo "== $target: ${seconds}s, $(ls "$dir/corpus" | wc -l) corpus inputs, $(ls "$dir/seeds" | wc -l) seeds"
  dict=()
  [ -f "$top/tests/fuzz/$target.dict" ] && dict=(-dict="$top/tests/fuzz/$target.dict")
  # One process, one job: the run stops at the first finding and we move on to the next target.
  LSAN_OPTIONS=suppressions="$top/scripts/lsan.supp":print_suppressions=0 "$build/tests/fuzz/$target" "$dir/corpus" "$dir/seeds" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb="$rss" -max_len=1048576 \
    -artifact_prefix="$dir/findings/" -print_final_stats=1 >"$dir/log.txt" 2>&1 || true
  execs=$(grep -a 'stat::number_of_executed_units' "$dir/log.txt" | awk '{print $2}' | tail -1)
  cov=$(grep -aoE 'cov: [0-9]+ ft: [0-9]+' "$dir/log.txt" | tail -1)
  found=$(ls "$dir/findings" | wc -l)
  echo "   executions ${execs:-?}, ${cov:-no coverage line}, findings so far: $found"
done
echo "findings: $out/<target>/findings; logs: $out/<target>/log.txt"
