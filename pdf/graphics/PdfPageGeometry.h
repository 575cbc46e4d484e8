// Where a page lands on a bitmap or in a view: the box shown (the crop box; the media box when the
// crop box is empty), the rotation (the page's /Rotate plus the view rotation, clockwise), the
// scale (resolution times /UserUnit, reduced when the bitmap would pass the size limits) and the
// device size. The renderer draws with it and returns it with every bitmap; the viewer places
// links, hit tests and selections with it.
#pragma once

#include "pdf/base/PdfGeometry.h"

namespace pdf {

class PdfPage;

// A rotation in degrees as a clockwise quarter turn: 0, 90, 180 or 270 (rounded down to a
// multiple of 90).
int normalizedRotation(int degrees);

struct PdfPageGeometry {
    // Bitmaps larger than this many pixels are drawn at a lower resolution.
    static constexpr double kMaxPixels = 256.0 * 1024 * 1024;
    // The longest side of a bitmap.
    static constexpr int kMaxSide = 32767;

    PdfRectangle box; // normalised, default user space
    int rotation = 0; // clockwise: 0, 90, 180, 270
    double scale = 1; // device pixels per user-space unit
    // The device size: exact, and rounded to whole pixels (at least 1x1) for a bitmap.
    double exactWidth = 1, exactHeight = 1;
    int width = 1, height = 1;
    // The factor the size limits took off the requested scale (1 when none).
    double reduction = 1;

    // dpi: pixels per inch (a user-space unit is /UserUnit 72nds of an inch); viewRotation: degrees
    // clockwise added to the page's /Rotate. limitPixels: keep within the bitmap limits (a view
    // that stretches a reduced bitmap asks without). Throws like the page's box accessors.
    static PdfPageGeometry of(PdfPage& page, double dpi, int viewRotation, bool limitPixels = true);

    // User space to device pixels (y down, origin at the top left of the picture) and back.
    PdfMatrix pageToDevice() const;
    PdfMatrix deviceToPage() const { return pageToDevice().inverted(); }
};

} // namespace pdf
