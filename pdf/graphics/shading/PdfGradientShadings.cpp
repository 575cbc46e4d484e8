/*
 * Reads function-based, axial and radial shading dictionaries and paints them into a Target's
 * pixel rows. Each create reads and checks the dictionary and returns null on any failure; axial
 * and radial share readGradient, which also precomputes a colour ramp that their paint methods
 * index with the gradient parameter s. Every paint maps device pixel centres through the target's
 * fromDevice matrix into shading space. Pixels outside the domain, an unextended end or the BBox
 * are skipped and keep what the target held. paintedBounds reports the shading-space area a
 * shading can cover.
 */
#include "pdf/graphics/shading/PdfGradientShadings.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pdf {

// --- Type 1 ---

Ref<PdfShading> PdfFunctionBasedShading::create(const PdfDictionary& dict, PdfResources* resources) {
    Ref<PdfFunctionBasedShading> s(new PdfFunctionBasedShading);
    // The function must take two inputs; any read failure returns null rather than a partly read
    // shading.
    if (!s->readCommon(dict, resources, true) || s->m_function->inputCount() != 2) return nullptr;
    if (dict.contains("Domain") && !dict.getNumbers("Domain", s->m_domain, 4)) return nullptr;
    // Reversed bounds are swapped so the clamps and range tests in paint can assume min <= max,
    // e.g. Domain [1 0 0 1] becomes [0 1 0 1].
    if (s->m_domain[0] > s->m_domain[1]) std::swap(s->m_domain[0], s->m_domain[1]);
    if (s->m_domain[2] > s->m_domain[3]) std::swap(s->m_domain[2], s->m_domain[3]);
    if (dict.contains("Matrix")) {
        double m[6];
        if (!dict.getNumbers("Matrix", m, 6)) return nullptr;
        s->m_matrix = {m[0], m[1], m[2], m[3], m[4], m[5]};
        // paint inverts this matrix, so a singular one is rejected here.
        if (!s->m_matrix.isInvertible()) return nullptr;
    }
    return s;
}

bool PdfFunctionBasedShading::paintedBounds(PdfRectangle& out) const {
    // The domain rectangle mapped through Matrix into shading space, cut to BBox when one is set.
    out = m_matrix.transformRect(
        {float(m_domain[0]), float(m_domain[2]), float(m_domain[1]), float(m_domain[3])});
    if (!m_bbox.isEmpty()) out = out.intersected(m_bbox);
    return true;
}

void PdfFunctionBasedShading::paint(const Target& t) const {
    // Device pixel -> domain space in one matrix.
    const PdfMatrix toDomain = t.fromDevice * m_matrix.inverted();
    // The function is sampled on a grid over the part of the domain the pixels reach, its colours
    // converted a row at a time; pixels interpolate the four samples around them. One sample
    // every eight pixels, but never fewer than 64 a side (or one every two pixels on small
    // areas): colour functions are smooth, and each sample costs a function evaluation and a
    // colour conversion.
    PdfRectangle reach = toDomain.transformRect(
        {float(t.originX), float(t.originY), float(t.originX + t.width), float(t.originY + t.height)});
    // The grid spans only the part of the domain that the target's pixels reach.
    const double u0 = std::max(m_domain[0], double(reach.left)),
                 u1 = std::min(m_domain[1], double(reach.right));
    const double v0 = std::max(m_domain[2], double(reach.bottom)),
                 v1 = std::min(m_domain[3], double(reach.top));
    // Written as negated >= so that NaN bounds also paint nothing.
    if (!(u1 >= u0) || !(v1 >= v0)) return;
    const int extent = std::max(t.width, t.height);
    // Worked example: extent 1000 gives max(127, 64) = 127 samples a side, then the kFunctionGrid
    // cap; extent 20 gives max(4, 12) = 12.
    const int n = std::clamp(std::max(extent / 8 + 2, std::min(64, (extent + 1) / 2 + 2)), 2, kFunctionGrid);
    const int nc = m_colorSpace->componentCount();
    std::vector<float> comps(size_t(n) * size_t(nc));
    std::vector<uint8_t> grid(size_t(n) * size_t(n) * 3);
    double in[2];
    for (int j = 0; j < n; ++j) {
        in[1] = v0 + (v1 - v0) * j / (n - 1);
        for (int i = 0; i < n; ++i) {
            in[0] = u0 + (u1 - u0) * i / (n - 1);
            componentsAt(in, &comps[size_t(i) * size_t(nc)]);
        }
        // Converts the n samples of grid row j into 3 RGB bytes each.
        m_colorSpace->convertRow(comps.data(), n, &grid[size_t(j) * size_t(n) * 3]);
    }
    // A zero-width reach gets factor 0, so every lookup lands on grid index 0 instead of dividing
    // by zero.
    const double fu = u1 > u0 ? (n - 1) / (u1 - u0) : 0, fv = v1 > v0 ? (n - 1) / (v1 - v0) : 0;
    auto gridX = [&](double u) {
        const double g = std::clamp((u - u0) * fu, 0.0, double(n - 1));
        // i is capped at n - 2 so sample i + 1 exists; at the far edge g = n - 1 gives i = n - 2
        // with weight 256.
        const int i = std::min(int(g), n - 2);
        return std::pair<int, int>(i, int((g - i) * 256)); // the sample left of u, weight in 1/256
    };

    // The row path needs b == 0 so that v depends on y alone, no per-pixel BBox test, and a step
    // small enough to stay exact in 16.16 fixed point.
    if (toDomain.b == 0 && !t.hasBBox && std::fabs(toDomain.a * fu) < 1e6) {
        // The domain's v is the same along a device row: the two grid rows around it are blended
        // once per row, and each pixel only blends two neighbours of that blend.
        std::vector<int> mixed(size_t(n) * 3);
        for (int y = 0; y < t.height; ++y) {
            const double dy = t.originY + y + 0.5;
            const double v = toDomain.d * dy + toDomain.f;
            // Rows whose v lies outside the domain are left unpainted.
            if (v < m_domain[2] || v > m_domain[3]) continue;
            const double gy = std::clamp((v - v0) * fv, 0.0, double(n - 1));
            const int j = std::min(int(gy), n - 2), ay = int((gy - j) * 256);
            const uint8_t* lower = &grid[size_t(j) * n * 3];
            const uint8_t* upper = lower + size_t(n) * 3;
            for (size_t k = 0; k < size_t(n) * 3; ++k)
                mixed[k] = lower[k] * 256 + (upper[k] - lower[k]) * ay;
            uint32_t* row = t.row(y);
            const double a = toDomain.a, uStart = a * (t.originX + 0.5) + toDomain.c * dy + toDomain.e;
            // The pixels whose u lies in the domain, and the grid position stepped in 16.16 fixed
            // point along them.
            int xFirst = 0, xLast = t.width - 1;
            if (a != 0) {
                // Solves uStart + a * x = domain end for x; ceil and floor keep only pixel centres
                // inside, clamped to the row, so a span off the row leaves xFirst > xLast and the
                // loop empty.
                double lo = (m_domain[0] - uStart) / a, hi = (m_domain[1] - uStart) / a;
                if (lo > hi) std::swap(lo, hi);
                xFirst = int(std::clamp(std::ceil(lo), 0.0, double(t.width)));
                xLast = int(std::clamp(std::floor(hi), -1.0, double(t.width - 1)));
            } else if (uStart < m_domain[0] || uStart > m_domain[1]) {
                continue;
            }
            const int64_t gMax = int64_t(n - 1) << 16, iMax = n - 2;
            const int64_t step = std::llround(a * fu * 65536);
            // The 16.16 grid position of xFirst's u; each later pixel adds step instead of
            // recomputing it.
            int64_t g = std::llround((uStart + a * xFirst - u0) * fu * 65536);
            for (int x = xFirst; x <= xLast; ++x, g += step) {
                const int64_t gc = std::clamp<int64_t>(g, 0, gMax);
                const int64_t i = std::min(gc >> 16, iMax);
                const int ax = int((gc - (i << 16)) >> 8);
                // Blends of two values in 0..255 * 256 with a weight below 256: no clamping needed.
                const int* c0 = &mixed[size_t(i) * 3];
                // Worked example: channel bytes 100 and 200 (mixed 25600 and 51200) at ax = 128
                // give (6553600 + 3276800 + 32768) >> 16 = 150.
                const uint32_t r = uint32_t(c0[0] * 256 + (c0[3] - c0[0]) * ax + 32768) >> 16;
                const uint32_t gr = uint32_t(c0[1] * 256 + (c0[4] - c0[1]) * ax + 32768) >> 16;
                const uint32_t b = uint32_t(c0[2] * 256 + (c0[5] - c0[2]) * ax + 32768) >> 16;
                row[x] = 0xFF000000u | r << 16 | gr << 8 | b;
            }
        }
        return;
    }

    // General path for rotated or skewed mappings or a BBox: each pixel centre is mapped, tested
    // against the domain and BBox, and blended from four grid samples.
    for (int y = 0; y < t.height; ++y) {
        uint32_t* row = t.row(y);
        const double dy = t.originY + y + 0.5;
        for (int x = 0; x < t.width; ++x) {
            const double dx = t.originX + x + 0.5;
            PdfPoint q = toDomain.apply(dx, dy);
            if (q.x < m_domain[0] || q.x > m_domain[1] || q.y < m_domain[2] || q.y > m_domain[3]) continue;
            if (t.hasBBox) {
                PdfPoint p = t.fromDevice.apply(dx, dy);
                if (!t.insideBBox(p.x, p.y)) continue;
            }
            const auto [i, ax] = gridX(q.x);
            double gy = std::clamp((q.y - v0) * fv, 0.0, double(n - 1));
            int j = std::min(int(gy), n - 2);
            // Weights in 1/256: the four samples blend in integers.
            int ay = int((gy - j) * 256);
            const uint8_t* c00 = &grid[(size_t(j) * n + i) * 3];
            const uint8_t* c10 = c00 + 3;
            const uint8_t* c01 = c00 + size_t(n) * 3;
            const uint8_t* c11 = c01 + 3;
            uint32_t pixel = 0xFF000000u;
            for (int k = 0; k < 3; ++k) {
                int top = c00[k] * 256 + (c10[k] - c00[k]) * ax,
                    bottom = c01[k] * 256 + (c11[k] - c01[k]) * ax;
                int v = (top * 256 + (bottom - top) * ay + 32768) >> 16;
                // Each channel is clamped to a byte and packed red, green, blue from bit 16 down,
                // under an opaque alpha.
                pixel |= uint32_t(std::clamp(v, 0, 255)) << (16 - 8 * k);
            }
            row[x] = pixel;
        }
    }
}

// --- Types 2 and 3 ---

bool PdfGradientShading::readGradient(const PdfDictionary& dict, PdfResources* resources, int coordCount) {
    // coordCount is 4 for axial and 6 for radial; both need a one-input function.
    if (!readCommon(dict, resources, true) || m_function->inputCount() != 1) return false;
    if (!dict.getNumbers("Coords", m_coords, size_t(coordCount))) return false;
    if (dict.contains("Domain") && !dict.getNumbers("Domain", m_domain, 2)) return false;
    // Extend is read only with exactly two entries; a non-boolean entry leaves that end's current
    // value.
    if (auto ext = dict.getArray("Extend"); ext && ext->count() == 2) {
        auto a = ext->get(0), b = ext->get(1);
        if (a && a->asBoolean()) m_extend[0] = a->asBoolean()->value();
        if (b && b->asBoolean()) m_extend[1] = b->asBoolean()->value();
    }
    // kRampSize colours evenly spaced from Domain[0] to Domain[1], so paint looks colours up by s
    // in [0, 1] instead of evaluating the function per pixel.
    m_ramp.resize(kRampSize);
    for (int i = 0; i < kRampSize; ++i) {
        double s = double(i) / (kRampSize - 1);
        double tv = m_domain[0] + s * (m_domain[1] - m_domain[0]);
        m_ramp[size_t(i)] = pixelAt(&tv);
    }
    return true;
}

Ref<PdfShading> PdfAxialShading::create(const PdfDictionary& dict, PdfResources* resources) {
    Ref<PdfAxialShading> s(new PdfAxialShading);
    if (!s->readGradient(dict, resources, 4)) return nullptr;
    return s;
}

void PdfAxialShading::paint(const Target& t) const {
    const double x0 = m_coords[0], y0 = m_coords[1];
    const double ax = m_coords[2] - x0, ay = m_coords[3] - y0;
    const double len2 = ax * ax + ay * ay;
    // ISO 32000-1 §8.7.4.5.3 leaves a zero-length axis undefined: nothing is painted.
    if (!(len2 > 0) || !std::isfinite(len2)) return;
    const PdfMatrix& inv = t.fromDevice;
    // s is affine in the device position: s = s0 + x * sx + y * sy.
    const double sx = (inv.a * ax + inv.b * ay) / len2;
    const double sy = (inv.c * ax + inv.d * ay) / len2;
    const double sc = ((inv.e - x0) * ax + (inv.f - y0) * ay) / len2;
    for (int y = 0; y < t.height; ++y) {
        uint32_t* row = t.row(y);
        const double dy = t.originY + y + 0.5;
        for (int x = 0; x < t.width; ++x) {
            const double dx = t.originX + x + 0.5;
            double s = sc + dx * sx + dy * sy;
            // Past either end a pixel is skipped unless that end is extended, in which case it
            // takes the end colour.
            if (s < 0) {
                if (!m_extend[0]) continue;
                s = 0;
            } else if (s > 1) {
                if (!m_extend[1]) continue;
                s = 1;
            }
            // The BBox test runs only after the cheaper extent test has kept the pixel.
            if (t.hasBBox) {
                PdfPoint p = inv.apply(dx, dy);
                if (!t.insideBBox(p.x, p.y)) continue;
            }
            row[x] = rampAt(s);
        }
    }
}

Ref<PdfShading> PdfRadialShading::create(const PdfDictionary& dict, PdfResources* resources) {
    Ref<PdfRadialShading> s(new PdfRadialShading);
    if (!s->readGradient(dict, resources, 6)) return nullptr;
    // Negative radii are read as 0.
    s->m_coords[2] = std::max(0.0, s->m_coords[2]);
    s->m_coords[5] = std::max(0.0, s->m_coords[5]);
    return s;
}

bool PdfRadialShading::paintedBounds(PdfRectangle& out) const {
    // An extended end can cover an unbounded area, so no bounds are reported; otherwise every
    // circle for s in [0, 1] lies within the box of the two end circles.
    if (m_extend[0] || m_extend[1]) return false;
    const double* c = m_coords;
    out = {float(std::min(c[0] - c[2], c[3] - c[5])), float(std::min(c[1] - c[2], c[4] - c[5])),
           float(std::max(c[0] + c[2], c[3] + c[5])), float(std::max(c[1] + c[2], c[4] + c[5]))};
    if (!m_bbox.isEmpty()) out = out.intersected(m_bbox);
    return true;
}

bool PdfRadialShading::parameterAt(double px, double py, double& s) const {
    // Circle s: centre c0 + s (c1 - c0), radius r0 + s (r1 - r0). The point lies on it when
    // a s^2 - 2 b s + c = 0 (ISO 32000-1 §8.7.4.5.4); the larger s is drawn on top.
    const double x0 = m_coords[0], y0 = m_coords[1], r0 = m_coords[2];
    const double cdx = m_coords[3] - x0, cdy = m_coords[4] - y0, dr = m_coords[5] - r0;
    const double pdx = px - x0, pdy = py - y0;
    const double a = cdx * cdx + cdy * cdy - dr * dr;
    const double b = pdx * cdx + pdy * cdy + r0 * dr;
    const double c = pdx * pdx + pdy * pdy - r0 * r0;
    double roots[2];
    int count = 0;
    // With a near zero relative to the coordinates the quadratic degenerates to -2 b s + c = 0,
    // one root at c / (2 b); b == 0 leaves no solution.
    if (std::fabs(a) < 1e-12 * std::max(1.0, cdx * cdx + cdy * cdy + dr * dr)) {
        if (b == 0) return false;
        roots[count++] = c / (2 * b);
    } else {
        double disc = b * b - a * c;
        if (disc < 0) return false;
        double sq = std::sqrt(disc);
        // Roots are stored larger first so the first acceptable one is the circle drawn on top.
        double s1 = (b + sq) / a, s2 = (b - sq) / a;
        roots[count++] = std::max(s1, s2);
        roots[count++] = std::min(s1, s2);
    }
    for (int i = 0; i < count; ++i) {
        double v = roots[i];
        // Roots that are not finite or that give a negative radius are passed over for the next
        // root.
        if (!std::isfinite(v) || r0 + v * dr < 0) continue;
        if (v >= 0 && v <= 1) {
            s = v;
            return true;
        }
        // A root beyond an end counts only when that end is extended, and takes the end's colour.
        if (v > 1 && m_extend[1]) {
            s = 1;
            return true;
        }
        if (v < 0 && m_extend[0]) {
            s = 0;
            return true;
        }
    }
    return false;
}

void PdfRadialShading::paint(const Target& t) const {
    // Both radii zero: every circle is a point and nothing is painted.
    if (m_coords[2] == 0 && m_coords[5] == 0) return;
    const PdfMatrix& inv = t.fromDevice;
    for (int y = 0; y < t.height; ++y) {
        uint32_t* row = t.row(y);
        const double dy = t.originY + y + 0.5;
        for (int x = 0; x < t.width; ++x) {
            PdfPoint p = inv.apply(t.originX + x + 0.5, dy);
            double s;
            // A pixel is painted only when some circle passes through it and it lies inside the
            // BBox.
            if (!parameterAt(p.x, p.y, s) || !t.insideBBox(p.x, p.y)) continue;
            row[x] = rampAt(s);
        }
    }
}

} // namespace pdf
