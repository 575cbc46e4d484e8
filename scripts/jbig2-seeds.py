#!/usr/bin/env python3
"""Writes the JBIG2 images of PDF files as inputs of the fuzz_jbig2 target: two bytes giving the
length of the globals, the globals (from /JBIG2Globals), then the image's own segments.

usage: scripts/jbig2-seeds.py OUTDIR PDF...
Reads streams by their keywords only (no cross-reference data): good enough for seeds."""
import os
import re
import sys


def streams(data):
    """Object number -> (dictionary text, raw stream bytes) of every top-level stream."""
    found = {}
    for m in re.finditer(rb'(\d+)\s+\d+\s+obj\b', data):
        start = m.end()
        kw = data.find(b'stream', start)
        end_obj = data.find(b'endobj', start)
        if kw < 0 or (0 <= end_obj < kw):
            continue
        body = kw + len(b'stream')
        if data[body:body + 2] == b'\r\n':
            body += 2
        elif data[body:body + 1] in (b'\n', b'\r'):
            body += 1
        stop = data.find(b'endstream', body)
        if stop < 0:
            continue
        raw = data[body:stop].rstrip(b'\r\n')
        found[int(m.group(1))] = (data[start:kw], raw)
    return found


def main():
    out, files = sys.argv[1], sys.argv[2:]
    os.makedirs(out, exist_ok=True)
    written = 0
    for path in files:
        data = open(path, 'rb').read()
        all_streams = streams(data)
        for number, (header, raw) in all_streams.items():
            if b'/JBIG2Decode' not in header:
                continue
            globals_ = b''
            ref = re.search(rb'/JBIG2Globals\s+(\d+)\s+\d+\s+R', header)
            if ref and int(ref.group(1)) in all_streams:
                globals_ = all_streams[int(ref.group(1))][1]
            if len(globals_) > 0xFFFF:
                continue
            name = '%s-%d.jb2' % (os.path.splitext(os.path.basename(path))[0], number)
            with open(os.path.join(out, name), 'wb') as f:
                f.write(len(globals_).to_bytes(2, 'big') + globals_ + raw)
            written += 1
    print('%d JBIG2 images written to %s' % (written, out))


if __name__ == '__main__':
    main()
