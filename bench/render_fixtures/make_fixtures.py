#!/usr/bin/env python3
"""Writes the generated pages of the render benchmark into a folder (default: this folder's
generated/ subfolder), for bench/render_corpus.sh:

softmask-shadings.pdf      one page of 20 shapes, each filled with an axial or radial shading,
                           under a luminosity soft mask that is itself a shading, with Multiply.
function-shading-cmyk.pdf  one page covered by a function-based shading in DeviceCMYK whose
                           colours come from a PostScript calculator function.
text-page.pdf              a page of small text (the text-heavy case sub-pixel glyphs must not slow).

usage: make_fixtures.py [FOLDER]
"""
import math
import os
import sys

# The PDF writer of the test fixtures' generator.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "render"))
from make_fixtures import stream, write  # noqa: E402


def page_objects(content, resources, extra):
    objects = {
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources %s >>" % resources,
        4: stream("", content),
    }
    objects.update(extra)
    return objects


def softmask_shadings(folder):
    extra = {}
    gs, patterns, content = [], [], []
    n = 10
    for i in range(20):
        x, y = 40 + (i % 4) * 140, 40 + (i // 4) * 145
        w, h = 130, 135
        radial = i % 2 == 1
        colours = ["1 0 0", "0 0.6 1", "1 0.8 0", "0.2 0.8 0.2", "0.6 0 0.8"]
        c0, c1 = colours[i % 5], colours[(i + 2) % 5]
        function = "<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 >>" % (c0, c1)
        if radial:
            shading = "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [%d %d 5 %d %d %d] /Function %s " \
                      "/Extend [true true] >>" % (x + w / 3, y + h / 3, x + w / 2, y + h / 2, w / 2, function)
        else:
            shading = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [%d %d %d %d] /Function %s " \
                      "/Extend [true true] >>" % (x, y, x + w, y + h, function)
        extra[n] = "<< /PatternType 2 /Shading %s >>" % shading
        patterns.append("/P%d %d 0 R" % (i, n))
        # The mask: a radial shading from white in the middle to black at the edge.
        mask_shading = "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [%d %d 0 %d %d %d] " \
                       "/Function << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> /Extend [false true] >>" % (
                           x + w / 2, y + h / 2, x + w / 2, y + h / 2, w * 0.6)
        extra[n + 1] = stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency "
                              "/CS /DeviceGray >> /Resources << /Shading << /S %s >> >>" % mask_shading, "/S sh")
        gs.append("/G%d << /SMask << /S /Luminosity /G %d 0 R >> /BM /Multiply /ca 0.9 >>" % (i, n + 1))
        k = 0.5523
        cx, cy, rx, ry = x + w / 2, y + h / 2, w / 2, h / 2
        if i % 3 == 0:
            path = "%d %d %d %d re" % (x, y, w, h)
        else:
            path = ("%.1f %.1f m " % (cx + rx, cy) +
                    "%.1f %.1f %.1f %.1f %.1f %.1f c " % (cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry) +
                    "%.1f %.1f %.1f %.1f %.1f %.1f c " % (cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy) +
                    "%.1f %.1f %.1f %.1f %.1f %.1f c " % (cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry) +
                    "%.1f %.1f %.1f %.1f %.1f %.1f c h" % (cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy))
        content.append("q /G%d gs /Pattern cs /P%d scn %s f Q" % (i, i, path))
        n += 2
    resources = "<< /ExtGState << %s >> /Pattern << %s >> >>" % (" ".join(gs), " ".join(patterns))
    write(os.path.join(folder, "softmask-shadings.pdf"),
          page_objects("0.9 0.9 0.8 rg 0 0 612 792 re f\n" + "\n".join(content), resources, extra))


def function_shading_cmyk(folder):
    # c = x, m = y, y = x * y, k = 0.1 + 0.2 * sin(360 * x * y) (degrees)
    calculator = "{ 2 copy mul dup 360 mul sin 0.2 mul 0.1 add }"
    extra = {
        5: stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", calculator),
    }
    resources = "<< /Shading << /S << /ShadingType 1 /ColorSpace /DeviceCMYK /Domain [0 1 0 1] " \
                "/Matrix [612 0 0 792 0 0] /Function 5 0 R >> >> >>"
    write(os.path.join(folder, "function-shading-cmyk.pdf"), page_objects("/S sh", resources, extra))


def text_page(folder):
    words = ("the quick brown fox jumps over a lazy dog while pricing tables of construction cost "
             "estimates are kept in their columns").split()
    lines = []
    for row in range(70):
        line = " ".join(words[(row * 7 + k) % len(words)] for k in range(16))
        lines.append("(%s) Tj T*" % line)
    content = "BT /F1 8 Tf 10 TL 36 760 Td %s ET" % " ".join(lines)
    resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman " \
                "/Encoding /WinAnsiEncoding >> >> >>"
    write(os.path.join(folder, "text-page.pdf"), page_objects(content, resources, {}))


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                  "generated")
    os.makedirs(folder, exist_ok=True)
    softmask_shadings(folder)
    function_shading_cmyk(folder)
    text_page(folder)
