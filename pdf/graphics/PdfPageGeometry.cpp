/*
 * Computes where a page's shown box lands on a device picture: the box chosen, a clockwise
 * quarter-turn rotation, a scale from resolution and /UserUnit, an optional shrink to the bitmap
 * limits, the pixel size, and the matrix from user space to pixels.
 */
#include "pdf/graphics/PdfPageGeometry.h"

#include "pdf/model/PdfPage.h"

#include <algorithm>
#include <cmath>

namespace pdf {

int normalizedRotation(int degrees) {
    // In C++ % keeps the dividend's sign, so -90 % 360 is -90; adding 360 and taking % again gives
    // 270, and 135 then rounds down to 90.
    int r = ((degrees % 360) + 360) % 360;
    return (r / 90) * 90;
}

PdfPageGeometry PdfPageGeometry::of(PdfPage& page, double dpi, int viewRotation, bool limitPixels) {
    PdfPageGeometry g;
    g.box = page.cropBox().normalized();
    if (g.box.isEmpty()) g.box = page.mediaBox().normalized();
    g.rotation = normalizedRotation(page.rotation() + viewRotation);
    double unit = page.userUnit();
    if (!std::isfinite(unit) || unit <= 0) unit = 1;
    if (!std::isfinite(dpi) || dpi <= 0) dpi = 96;
    g.scale = dpi / 72.0 * unit;
    double w = std::fabs(double(g.box.width())), h = std::fabs(double(g.box.height()));
    if (!std::isfinite(w) || !std::isfinite(h)) w = h = 0;
    // A quarter turn lays the box on its side, so the device width comes from the box height.
    if (g.rotation == 90 || g.rotation == 270) std::swap(w, h);
    if (limitPixels) {
        double pw = w * g.scale, ph = h * g.scale;
        double limit = 1;
        if (pw > kMaxSide) limit = std::min(limit, kMaxSide / pw);
        if (ph > kMaxSide) limit = std::min(limit, kMaxSide / ph);
        // The area shrinks with the square of the factor; the square root brings pw * ph down to
        // kMaxPixels.
        if (pw * ph * limit * limit > kMaxPixels) limit = std::min(limit, std::sqrt(kMaxPixels / (pw * ph)));
        g.scale *= limit;
        g.reduction = limit;
    }
    g.exactWidth = w * g.scale;
    g.exactHeight = h * g.scale;
    // The min keeps the int conversion in range for unlimited requests, and the max keeps an empty
    // box at 1 pixel.
    g.width = std::max(1, int(std::lround(std::min(g.exactWidth, double(kMaxSide)))));
    g.height = std::max(1, int(std::lround(std::min(g.exactHeight, double(kMaxSide)))));
    return g;
}

PdfMatrix PdfPageGeometry::pageToDevice() const {
    double s = scale;
    const PdfRectangle& b = box;
    switch (rotation) {
    case 90:
        return {0, s, s, 0, -s * b.bottom, -s * b.left};
    case 180:
        return {-s, 0, 0, s, s * b.right, -s * b.bottom};
    case 270:
        return {0, -s, -s, 0, s * b.top, s * b.right};
    default:
        // The box's top-left corner (left, top) goes to pixel (0, 0), with y flipped to grow
        // downward.
        return {s, 0, 0, -s, -s * b.left, s * b.top};
    }
}

} // namespace pdf
