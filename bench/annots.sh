#!/usr/bin/env bash
# Annotations and written text, whole-process:
#  1. reading and drawing a page with 2,000 annotations (squares, circles, ink, highlights, notes,
#     polygons and lines, none with an appearance) at 72 dpi: calvpdf render against mutool draw;
#  2. building and storing the 2,000 appearances: calvpdf save --build-appearances against a plain save;
#  3. subsetting a Chinese font for 500 distinct characters: calvpdf write, time and output size.
# Mean wall and user+system times over RUNS runs after one warm-up run.
#
# usage: bench/annots.sh [RUNS]   (default 5; needs build/release/cli/calvpdf, mutool, python3)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
calvpdf=${CALVPDF:-$top/build/release/cli/calvpdf}
runs=${1:-5}
[ -x "$calvpdf" ] || { echo "build calvpdf first: scripts/build.sh Release calvpdf" >&2; exit 2; }
for tool in mutool python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The fixture: one A4 page, 2,000 annotations without appearance streams.
python3 - "$tmp/annots.pdf" <<'PY'
import sys
kinds = ["Square", "Circle", "Ink", "Highlight", "Text", "Polygon", "Line", "Underline"]
objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}
refs = []
for i in range(2000):
    n = 10 + i
    x, y = 20 + (i % 40) * 14, 20 + (i // 40) * 16
    k = kinds[i % len(kinds)]
    d = "/Type /Annot /Subtype /%s /Rect [%d %d %d %d] /C [%.2f 0 %.2f] /F 4 /Contents (note %d)" % (
        k, x, y, x + 12, y + 12, (i % 7) / 7, (i % 5) / 5, i)
    if k in ("Square", "Circle"): d += " /IC [1 1 0]"
    if k == "Ink": d += " /InkList [[%d %d %d %d %d %d]]" % (x, y, x + 6, y + 12, x + 12, y)
    if k in ("Highlight", "Underline"): d += " /QuadPoints [%d %d %d %d %d %d %d %d]" % (x, y + 12, x + 12, y + 12, x, y, x + 12, y)
    if k == "Polygon": d += " /Vertices [%d %d %d %d %d %d] /BE << /S /C /I 1 >>" % (x, y, x + 12, y, x + 6, y + 12)
    if k == "Line": d += " /L [%d %d %d %d] /LE [/OpenArrow /ClosedArrow]" % (x, y, x + 12, y + 12)
    objs[n] = ("<< %s >>" % d).encode()
    refs.append("%d 0 R" % n)
objs[3] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [%s] >>" % " ".join(refs)).encode()
out = bytearray(b"%PDF-1.7\n")
offsets = {}
for n in sorted(objs):
    offsets[n] = len(out)
    out += b"%d 0 obj\n" % n + objs[n] + b"\nendobj\n"
xref = len(out)
top = max(objs)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (top + 1)
for n in range(1, top + 1):
    out += (b"%010d 00000 n \n" % offsets[n]) if n in offsets else b"0000000000 65535 f \n"
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (top + 1, xref)
open(sys.argv[1], "wb").write(out)
PY

measure() {
    "$@" >/dev/null 2>&1
    local wall=0 cpu=0 e u s
    for ((i = 0; i < runs; i++)); do
        read -r e u s <<<"$(/usr/bin/time -f '%e %U %S' "$@" 2>&1 >/dev/null | tail -1)"
        wall=$(echo "$wall + $e" | bc)
        cpu=$(echo "$cpu + $u + $s" | bc)
    done
    echo "$(echo "scale=0; 1000 * $wall / $runs" | bc) $(echo "scale=0; 1000 * $cpu / $runs" | bc)"
}
report() { read -r w c <<<"$2"; printf '%-46s %7s ms wall %7s ms cpu\n' "$1" "$w" "$c"; }

report "render 2,000 annotations, calvpdf (72 dpi)" "$(measure "$calvpdf" render "$tmp/annots.pdf" -r 72 -o "$tmp/o-%d.png")"
report "render 2,000 annotations, mutool draw" "$(measure mutool draw -q -r 72 -o "$tmp/m.png" "$tmp/annots.pdf" 1)"
report "save, plain" "$(measure "$calvpdf" save "$tmp/annots.pdf" "$tmp/plain.pdf")"
report "save --build-appearances (2,000 built)" "$(measure "$calvpdf" save "$tmp/annots.pdf" "$tmp/built.pdf" --build-appearances)"
report "render the saved copy, mutool draw" "$(measure mutool draw -q -r 72 -o "$tmp/mb.png" "$tmp/built.pdf" 1)"

# 500 distinct CJK characters from the unified block.
chars=$(python3 -c 'print("".join(chr(0x4E00 + 7 * i) for i in range(500)))')
"$calvpdf" save "$tmp/annots.pdf" "$tmp/blank.pdf" >/dev/null
report "write 500 distinct Chinese characters (subset)" "$(measure "$calvpdf" write "$tmp/blank.pdf" "$tmp/cjk.pdf" "$chars" --size 6)"
echo "output sizes: plain $(stat -c %s "$tmp/plain.pdf") B, with 500-character subset $(stat -c %s "$tmp/cjk.pdf") B" \
     "($(($(stat -c %s "$tmp/cjk.pdf") - $(stat -c %s "$tmp/plain.pdf"))) B added)"
