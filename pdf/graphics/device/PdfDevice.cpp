/*
 * Out-of-line parts of the device interface: the bounds of a device path and the virtual
 * destructor.
 */
#include "pdf/graphics/device/PdfDevice.h"

#include <algorithm>

namespace pdf {

bool PdfDevicePath::bounds(double& x0, double& y0, double& x1, double& y1) const {
    if (points.empty()) return false;
    x0 = x1 = points[0], y0 = y1 = points[1];
    // Every x,y pair counts, Curve control points included, so the box can exceed the curve.
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        x0 = std::min(x0, points[i]), x1 = std::max(x1, points[i]);
        y0 = std::min(y0, points[i + 1]), y1 = std::max(y1, points[i + 1]);
    }
    return true;
}

PdfDevice::~PdfDevice() = default;

} // namespace pdf
