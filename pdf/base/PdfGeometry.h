// Rectangles, points and matrices shared by the document model and the graphics layer.
#pragma once

#include <algorithm>
#include <cmath>

namespace pdf {

// The document model's rectangle: four floats in user space, left <= right and bottom <= top
// once normalised.
struct PdfRectangle {
    float left = 0, bottom = 0, right = 0, top = 0;

    float width() const { return right - left; }
    float height() const { return top - bottom; }
    bool isEmpty() const { return !(right > left) || !(top > bottom); }
    bool operator==(const PdfRectangle&) const = default;
    PdfRectangle normalized() const {
        return {std::min(left, right), std::min(bottom, top), std::max(left, right), std::max(bottom, top)};
    }
    PdfRectangle intersected(const PdfRectangle& o) const {
        PdfRectangle r{std::max(left, o.left), std::max(bottom, o.bottom), std::min(right, o.right),
                       std::min(top, o.top)};
        if (r.isEmpty()) return {};
        return r;
    }
};

struct PdfPoint {
    double x = 0, y = 0;
    bool operator==(const PdfPoint&) const = default;
};

// An affine matrix [a b c d e f] as PDF writes it: x' = a*x + c*y + e, y' = b*x + d*y + f.
struct PdfMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static PdfMatrix identity() { return {}; }
    static PdfMatrix translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static PdfMatrix scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

    // this * o: first apply this, then o (PDF's "M' = M x CTM" order).
    PdfMatrix operator*(const PdfMatrix& o) const {
        return {a * o.a + b * o.c, a * o.b + b * o.d,       c * o.a + d * o.c,
                c * o.b + d * o.d, e * o.a + f * o.c + o.e, e * o.b + f * o.d + o.f};
    }
    PdfPoint apply(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
    PdfPoint apply(PdfPoint p) const { return apply(p.x, p.y); }
    PdfPoint applyVector(double x, double y) const { return {a * x + c * y, b * x + d * y}; }
    double determinant() const { return a * d - b * c; }
    bool isFinite() const {
        return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
               std::isfinite(e) && std::isfinite(f);
    }
    // Finite and not singular: safe to hand to a drawing library.
    bool isInvertible() const {
        double det = determinant();
        return isFinite() && std::isfinite(det) && std::fabs(det) > 1e-12;
    }
    PdfMatrix inverted() const {
        double det = determinant();
        if (!std::isfinite(det) || det == 0) return {};
        return {d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
    }
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
    bool operator==(const PdfMatrix&) const = default;
    // Bounding box of a rectangle after transformation.
    PdfRectangle transformRect(const PdfRectangle& r) const {
        PdfPoint p[4] = {apply(r.left, r.bottom), apply(r.right, r.bottom), apply(r.left, r.top),
                         apply(r.right, r.top)};
        double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (auto& q : p) {
            x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        }
        return {float(x0), float(y0), float(x1), float(y1)};
    }
};

} // namespace pdf
