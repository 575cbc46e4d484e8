#!/usr/bin/env bash
# Hostile-input sweep: makes damaged variants of every PDF of a folder and runs calvpdf on each
# under a time and memory limit, then prints how many runs crashed (a signal), hung (the time
# limit), hit the memory limit, ended with a clean error (exit 1 or 2) or succeeded.
#
# usage: bench/hostile.sh [FOLDER] [CALVPDF]
#   FOLDER   PDFs to damage (default ../shared/corpus); passwords are read from MANIFEST.tsv
#   CALVPDF  our binary (default build/release/cli/calvpdf)
# Variants of each file (counts are environment variables, so a run can be made to fit the time):
#   TRUNCATIONS=10  cuts at evenly spaced points (5 %, 15 %, ... 95 %)
#   FLIP_FILES=10   files with random byte flips; FLIPS=100 flips in each (1,000 in all by default)
#   KEYWORDS=1      one file each with every "endobj", "endstream" and "xref" keyword deleted
#   SWAPS=2         files in which the numbers of random pairs of object headers are exchanged
# Limits: TIME_LIMIT=20 seconds and MEMORY_LIMIT_MB=1024 (address space, prlimit --as) per run.
# Commands: info; render of the first 3 pages without output; text and save when calvpdf has them.
# Runs that crash, hang or hit the limit keep their input under fuzz-out/hostile/ with the command.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$top/../shared/corpus}
calv=${2:-$top/build/release/cli/calvpdf}
TRUNCATIONS=${TRUNCATIONS:-10}
FLIP_FILES=${FLIP_FILES:-10}
FLIPS=${FLIPS:-100}
KEYWORDS=${KEYWORDS:-1}
SWAPS=${SWAPS:-2}
TIME_LIMIT=${TIME_LIMIT:-20}
MEMORY_LIMIT_MB=${MEMORY_LIMIT_MB:-1024}
keep="$top/fuzz-out/hostile"

[ -x "$calv" ] || { echo "no calvpdf at $calv (build it: scripts/build.sh Release -j2 calvpdf)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$keep"

password_of() {
  [ -f "$folder/MANIFEST.tsv" ] || return 0
  awk -F'\t' -v f="$1" '$1 == f { print $5 }' "$folder/MANIFEST.tsv"
}

# The damaged variants of one file, written into a folder; the same file always gives the same
# variants (the random generator is seeded with the file's name).
make_variants() {
  python3 - "$1" "$2" "$TRUNCATIONS" "$FLIP_FILES" "$FLIPS" "$KEYWORDS" "$SWAPS" <<'PY'
import os, random, re, sys
src, out, truncations, flipFiles, flips, keywords, swaps = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:])
data = open(src, 'rb').read()
rng = random.Random(os.path.basename(src))
def write(name, b):
    open(os.path.join(out, name + '.pdf'), 'wb').write(b)
n = len(data)
for i in range(truncations):
    write('cut%02d' % i, data[:n * (2 * i + 1) // (2 * truncations)])
for i in range(flipFiles):
    b = bytearray(data)
    for _ in range(flips if n else 0):
        b[rng.randrange(n)] = rng.randrange(256)
    write('flip%02d' % i, bytes(b))
if keywords:
    for kw in (b'endobj', b'endstream', b'xref'):
        write('no-' + kw.decode(), data.replace(kw, b''))
headers = [m for m in re.finditer(rb'(?<![0-9])([0-9]+)( [0-9]+ obj)', data)]
for i in range(swaps):
    b = data
    if len(headers) >= 2:
        # Exchange the numbers of a few pairs of headers (same length keeps every offset right).
        edits = {}
        for _ in range(5):
            a, c = rng.sample(headers, 2)
            na, nc = a.group(1), c.group(1)
            if len(na) != len(nc) or a.start() in edits or c.start() in edits: continue
            edits[a.start()] = nc
            edits[c.start()] = na
        ba = bytearray(b)
        for at, num in edits.items():
            ba[at:at + len(num)] = num
        b = bytes(ba)
    write('swap%02d' % i, b)
PY
}

has_command() { "$calv" "$1" --help >/dev/null 2>&1; }
commands=("info" "render")
has_command text && commands+=("text")
has_command save && commands+=("save")

crash=0; hang=0; memory=0; clean=0; ok=0; runs=0
declare -A bad_by_kind

run_one() { # file command password
  local f=$1 cmd=$2 pw=$3 args=()
  case $cmd in
    info) args=(info "$f") ;;
    render) args=(render "$f" -p 1-3 --no-output) ;;
    text) args=(text "$f") ;;
    save) args=(save "$f" "$tmp/saved.pdf") ;;
  esac
  [ -n "$pw" ] && args+=(--password "$pw")
  timeout -k 5 "$TIME_LIMIT" prlimit --as=$((MEMORY_LIMIT_MB * 1024 * 1024)) -- \
    "$calv" "${args[@]}" >/dev/null 2>"$tmp/err"
  local rc=$?
  runs=$((runs + 1))
  local kind=""
  if [ $rc -eq 0 ]; then
    ok=$((ok + 1))
  elif [ $rc -eq 1 ] || [ $rc -eq 2 ]; then
    if grep -qaE 'bad_alloc|Cannot allocate memory|out of memory' "$tmp/err"; then kind=memory; else clean=$((clean + 1)); fi
  elif [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    kind=hang
  elif grep -qaE 'bad_alloc|Cannot allocate memory|out of memory' "$tmp/err"; then
    kind=memory
  else
    kind=crash
  fi
  if [ -n "$kind" ]; then
    case $kind in crash) crash=$((crash + 1)) ;; hang) hang=$((hang + 1)) ;; memory) memory=$((memory + 1)) ;; esac
    local name
    name="$kind-$(basename "$(dirname "$f")")-$(basename "$f" .pdf)-$cmd"
    cp "$f" "$keep/$name.pdf"
    { echo "calvpdf ${args[*]}  -> exit $rc"; head -c 2000 "$tmp/err"; } >"$keep/$name.txt"
    echo "  $kind: $name (exit $rc)"
  fi
}

files=0
for f in "$folder"/*.pdf; do
  [ -f "$f" ] || continue
  files=$((files + 1))
  name=$(basename "$f" .pdf)
  pw=$(password_of "$(basename "$f")")
  dir="$tmp/$name"
  mkdir -p "$dir"
  make_variants "$f" "$dir"
  for v in "$dir"/*.pdf; do
    for cmd in "${commands[@]}"; do run_one "$v" "$cmd" "$pw"; done
  done
  rm -rf "$dir"
done

echo "files $files, runs $runs (commands: ${commands[*]}; limits ${TIME_LIMIT}s, ${MEMORY_LIMIT_MB} MiB)"
echo "crashes $crash  hangs $hang  memory-limit $memory  clean-errors $clean  ok $ok"
echo "inputs of crashes, hangs and memory-limit hits: $keep"
[ $((crash + hang + memory)) -eq 0 ]
