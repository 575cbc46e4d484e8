// Values that pass from the content interpreter to a device: paths in device space and blend
// modes. Nothing here knows how a device draws.
#pragma once

#include <cstdint>
#include <vector>

namespace pdf {

struct PdfDevicePath {
    enum Op : uint8_t { Move, Line, Curve, Close };
    std::vector<Op> ops;
    std::vector<double> points; // x,y pairs: one for Move/Line, three for Curve

    void moveTo(double x, double y) { add(Move, x, y); }
    void lineTo(double x, double y) { add(Line, x, y); }
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
        ops.push_back(Curve);
        points.insert(points.end(), {x1, y1, x2, y2, x3, y3});
    }
    void close() { ops.push_back(Close); }
    bool empty() const { return ops.empty(); }
    void clear() { ops.clear(), points.clear(); }
    // Bounds of all points; false when there are none.
    bool bounds(double& x0, double& y0, double& x1, double& y1) const;

private:
    void add(Op op, double x, double y) {
        ops.push_back(op);
        points.push_back(x), points.push_back(y);
    }
};

enum class PdfBlendMode : uint8_t {
    Normal,
    Compatible,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    HardLight,
    SoftLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity
};

} // namespace pdf
