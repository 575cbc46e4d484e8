#!/usr/bin/env python3
"""Makes a one-page PDF holding a large JPEG 2000 "scan" for bench_images and for comparing
with mutool draw:  make_jpx_scan.py OUT.pdf [WIDTH HEIGHT [TILE]]   (needs opj_compress).
Then:  CALV_BENCH_IMAGE_PDF=OUT.pdf build/release/bench/bench_images
       time mutool draw -r 96 -o /tmp/x.png OUT.pdf ; time calvpdf render OUT.pdf -r 96 --no-output
"""
import os, subprocess, sys, tempfile

out = sys.argv[1]
w, h = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) > 3 else (6000, 8000)
tile = sys.argv[4] if len(sys.argv) > 4 else '1024'
tmp = tempfile.mkdtemp()
ppm = os.path.join(tmp, 'scan.ppm')
with open(ppm, 'wb') as f:
    f.write(b'P6\n%d %d\n255\n' % (w, h))
    row = bytearray(w * 3)
    for y in range(h):
        for x in range(w):
            v = ((x // 37) ^ (y // 41)) & 1
            row[x * 3] = 240 - 200 * v if (x + y) % 97 else 0
            row[x * 3 + 1] = (x * 255 // w)
            row[x * 3 + 2] = (y * 255 // h)
        f.write(row)
j2k = os.path.join(tmp, 'scan.jp2')
subprocess.run(['opj_compress', '-i', ppm, '-o', j2k, '-t', f'{tile},{tile}', '-r', '30', '-n', '6'], check=True,
               capture_output=True)
data = open(j2k, 'rb').read()
pw, ph = w * 72 // 300, h * 72 // 300
content = b'q %d 0 0 %d 0 0 cm /Im0 Do Q' % (pw, ph)
objs = [
    b'<< /Type /Catalog /Pages 2 0 R >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>' % (pw, ph),
    b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream',
    b'<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode /Length %d >>\nstream\n' % (w, h, len(data)) + data + b'\nendstream',
]
pdf = bytearray(b'%PDF-1.5\n')
offsets = []
for i, o in enumerate(objs, 1):
    offsets.append(len(pdf))
    pdf += b'%d 0 obj\n' % i + o + b'\nendobj\n'
xref = len(pdf)
pdf += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objs) + 1)
for off in offsets:
    pdf += b'%010d 00000 n \n' % off
pdf += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objs) + 1, xref)
open(out, 'wb').write(pdf)
subprocess.run(['rm', '-rf', tmp])
