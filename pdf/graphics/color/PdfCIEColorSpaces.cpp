/*
 * Reads CalGray, CalRGB and Lab dictionaries into shared white and black points plus per-space
 * parameters, then converts components to CIE XYZ and on through xyzToRgb and a tabulated sRGB
 * curve to display RGB. Each create returns null when the array has no second element to read as a
 * dictionary or when readPoints rejects the white point. CalGray and CalRGB precompute 256-entry
 * tables at creation so that their convertRow8 avoids pow for each sample.
 */
#include "pdf/graphics/color/PdfCIEColorSpaces.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pdf {

namespace {

// NaN fails v > 0 and so maps to 0.
double clamp01(double v) {
    return v > 0 ? (v < 1 ? v : 1.0) : 0.0;
}

// The final clamp absorbs rounding that could push 1.055 * 1 - 0.055 a hair past 1.
double srgbEncodeExact(double v) {
    v = clamp01(v);
    v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return clamp01(v);
}

// The sRGB transfer curve sampled finely and interpolated: image rows convert every pixel
// through it, and pow() per channel would dominate their cost.
double srgbEncode(double v) {
    constexpr int kSteps = 4096;
    // Built once on first use: 4097 samples from 0 to 1 inclusive, so the entry after i exists for
    // every i below kSteps.
    static const std::vector<float> table = [] {
        std::vector<float> t(kSteps + 1);
        for (int i = 0; i <= kSteps; ++i)
            t[size_t(i)] = float(srgbEncodeExact(double(i) / kSteps));
        return t;
    }();
    // NaN and negatives give 0, and values from 1 up give 1, which also keeps i below kSteps. For
    // v = 0.5, x is exactly 2048, f = 0 and the result is table[2048].
    if (!(v > 0)) return 0;
    if (v >= 1) return 1;
    double x = v * kSteps;
    int i = int(x);
    double f = x - i;
    return table[size_t(i)] + f * (table[size_t(i) + 1] - table[size_t(i)]);
}

Ref<PdfDictionary> cieDictionary(const PdfArray& array) {
    // Fewer than two elements means there is no dictionary to read.
    if (array.count() < 2) return nullptr;
    return array.getDictionary(1);
}

} // namespace

bool PdfCIEColorSpace::readPoints(const PdfDictionary& dict) {
    double w[3];
    if (!dict.getNumbers("WhitePoint", w, 3)) return false;
    // ISO 32000-1 §8.6.5.2: X and Z positive, Y equal to 1.
    if (!(w[0] > 0) || !(w[2] > 0) || std::fabs(w[1] - 1) > 1e-6) return false;
    m_whitePoint = {w[0], w[1], w[2]};
    double b[3];
    // An absent /BlackPoint leaves the default 0 0 0; negative components are raised to 0.
    if (dict.getNumbers("BlackPoint", b, 3))
        m_blackPoint = {std::max(0.0, b[0]), std::max(0.0, b[1]), std::max(0.0, b[2])};
    return true;
}

void PdfCIEColorSpace::xyzToRgb(double X, double Y, double Z, float rgb[3]) const {
    double r, g, b;
    // Only the white point's Z picks the matrix; out-of-gamut components are not clamped here but
    // by srgbEncode.
    if (m_whitePoint.z < 1) {
        r = 3.1339 * X - 1.617 * Y - 0.4906 * Z;
        g = -0.9785 * X + 1.916 * Y + 0.0333 * Z;
        b = 0.072 * X - 0.229 * Y + 1.4057 * Z;
    } else {
        // Whites with Z of 1 or more use the standard XYZ to linear sRGB matrix, without
        // adaptation.
        r = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
        g = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
        b = 0.0557 * X - 0.204 * Y + 1.057 * Z;
    }
    rgb[0] = float(srgbEncode(r)), rgb[1] = float(srgbEncode(g)), rgb[2] = float(srgbEncode(b));
}

Ref<PdfColorSpace> PdfCalGrayColorSpace::create(const PdfArray& array) {
    auto dict = cieDictionary(array);
    if (!dict) return nullptr;
    Ref<PdfCalGrayColorSpace> cs(new PdfCalGrayColorSpace);
    if (!cs->readPoints(*dict)) return nullptr;
    // A non-finite gamma falls back to 1 and a negative one becomes 0. With gamma 0 every sample
    // gives Y = whitePoint.y, so with a zero black point the whole table is white.
    double g = dict->getDouble("Gamma", 1);
    cs->m_gamma = std::isfinite(g) ? std::max(0.0, g) : 1;
    // The table runs each 8-bit sample through toRgb, so convertRow8 costs one lookup per pixel;
    // it must be filled only after m_gamma and the points are set.
    for (int i = 0; i < 256; ++i) {
        float v = i / 255.0f, rgb[3];
        cs->toRgb(&v, rgb);
        cs->m_table[size_t(i)] = colorToByte(rgb[0]);
    }
    return cs;
}

void PdfCalGrayColorSpace::convertRow8(const uint8_t* s, int n, uint8_t* out) const {
    for (int i = 0; i < n; ++i, out += 3)
        out[0] = out[1] = out[2] = m_table[s[i]];
}

void PdfCalGrayColorSpace::toRgb(const float* c, float rgb[3]) const {
    double a = clamp01(c[0]);
    // Y is the gamma-applied sample placed between the black and white Y, and the output is L*
    // over 100, so gray follows lightness rather than Y. With a zero black point, a = 0 gives Y =
    // 0 and L = -16, raised to 0 (black); a = 1 gives Y = 1 and L = 100 (white).
    double Y = m_blackPoint.y + std::pow(a, m_gamma) * (m_whitePoint.y - m_blackPoint.y);
    double L = std::max(0.0, 116 * std::cbrt(std::max(0.0, Y)) - 16);
    rgb[0] = rgb[1] = rgb[2] = float(clamp01(L / 100));
}

Ref<PdfColorSpace> PdfCalRGBColorSpace::create(const PdfArray& array) {
    auto dict = cieDictionary(array);
    if (!dict) return nullptr;
    Ref<PdfCalRGBColorSpace> cs(new PdfCalRGBColorSpace);
    if (!cs->readPoints(*dict)) return nullptr;
    double g[3];
    // When /Gamma is not read the gammas stay 1 1 1; negative gammas become 0.
    if (dict->getNumbers("Gamma", g, 3))
        for (int i = 0; i < 3; ++i)
            cs->m_gamma[i] = std::max(0.0, g[i]);
    double m[9];
    // m_identity stays true unless a /Matrix is read and differs from the identity exactly, so an
    // explicit identity matrix still takes the shortcut.
    if (dict->getNumbers("Matrix", m, 9)) {
        std::copy(m, m + 9, cs->m_matrix);
        static constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        cs->m_identity = std::equal(m, m + 9, kIdentity);
    }
    // Filled only after /Gamma is read, because each channel's table bakes in that channel's
    // gamma.
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 256; ++i)
            cs->m_linear[ch][size_t(i)] = float(std::pow(i / 255.0, cs->m_gamma[ch]));
    return cs;
}

void PdfCalRGBColorSpace::linearToRgb(double a, double b, double c, float rgb[3]) const {
    if (m_identity) {
        // Without a matrix the values are taken as sRGB already: going through XYZ and back with
        // the sRGB matrices would give them back unchanged.
        rgb[0] = float(a), rgb[1] = float(b), rgb[2] = float(c);
        return;
    }
    const double* m = m_matrix;
    // m holds XA YA ZA XB YB ZB XC YC ZC, so each component's three entries are its contribution
    // to X, Y and Z.
    double X = a * m[0] + b * m[3] + c * m[6];
    double Y = a * m[1] + b * m[4] + c * m[7];
    double Z = a * m[2] + b * m[5] + c * m[8];
    xyzToRgb(X, Y, Z, rgb);
}

void PdfCalRGBColorSpace::convertRow8(const uint8_t* s, int n, uint8_t* out) const {
    for (int i = 0; i < n; ++i, s += 3, out += 3) {
        float rgb[3];
        // The lookups replace pow(sample / 255, gamma) for each channel; the matrix and sRGB steps
        // still run once per pixel.
        linearToRgb(m_linear[0][s[0]], m_linear[1][s[1]], m_linear[2][s[2]], rgb);
        out[0] = colorToByte(rgb[0]), out[1] = colorToByte(rgb[1]), out[2] = colorToByte(rgb[2]);
    }
}

void PdfCalRGBColorSpace::toRgb(const float* c, float rgb[3]) const {
    double a = std::pow(clamp01(c[0]), m_gamma[0]);
    double b = std::pow(clamp01(c[1]), m_gamma[1]);
    double cc = std::pow(clamp01(c[2]), m_gamma[2]);
    linearToRgb(a, b, cc, rgb);
}

Ref<PdfColorSpace> PdfLabColorSpace::create(const PdfArray& array) {
    auto dict = cieDictionary(array);
    if (!dict) return nullptr;
    Ref<PdfLabColorSpace> cs(new PdfLabColorSpace);
    if (!cs->readPoints(*dict)) return nullptr;
    if (dict->contains("Range")) {
        double r[4];
        // A /Range that cannot be read, or whose minimum lies above its maximum, rejects the whole
        // space; equal bounds are allowed.
        if (!dict->getNumbers("Range", r, 4) || r[0] > r[1] || r[2] > r[3]) return nullptr;
        std::copy(r, r + 4, cs->m_range);
    }
    return cs;
}

void PdfLabColorSpace::initialColor(float* c) const {
    c[0] = 0;
    // 0 is clamped into each range, so when a range excludes zero the component starts at its
    // nearer bound; for example, a Range starting 10 20 gives a* = 10.
    c[1] = float(std::clamp(0.0, m_range[0], m_range[1]));
    c[2] = float(std::clamp(0.0, m_range[2], m_range[3]));
}

void PdfLabColorSpace::defaultDecode(int, float* d) const {
    // L* decodes over 0..100 and a* and b* over their /Range, six numbers in all.
    d[0] = 0, d[1] = 100;
    for (int i = 0; i < 4; ++i)
        d[2 + i] = float(m_range[i]);
}

void PdfLabColorSpace::toRgb(const float* c, float rgb[3]) const {
    // ISO 32000-1 §8.6.5.4: a* and b* are clamped to /Range, L* to 0..100.
    double L = std::clamp(double(c[0]), 0.0, 100.0);
    double a = std::clamp(double(c[1]), m_range[0], m_range[1]);
    double b = std::clamp(double(c[2]), m_range[2], m_range[3]);
    // std::clamp passes NaN through unchanged, so these checks catch only NaN; infinities were
    // already clamped above.
    if (!std::isfinite(L)) L = 0;
    if (!std::isfinite(a)) a = 0;
    if (!std::isfinite(b)) b = 0;
    // f inverts the L* curve: the cube above 6/29, and below it a straight segment of slope
    // 108/841, which is 3 x (6/29)^2, so both pieces meet at 6/29.
    auto f = [](double t) { return t >= 6.0 / 29 ? t * t * t : (t - 4.0 / 29) * 108.0 / 841; };
    double M = (L + 16) / 116;
    const PdfCIEColor &w = m_whitePoint, &k = m_blackPoint;
    // Each axis is scaled between the black and white points. For L = 100 and a = b = 0, M = 1 and
    // f gives 1 on every axis, so XYZ is the white point.
    double X = k.x + f(M + a / 500) * (w.x - k.x);
    double Y = k.y + f(M) * (w.y - k.y);
    double Z = k.z + f(M - b / 200) * (w.z - k.z);
    xyzToRgb(X, Y, Z, rgb);
}

} // namespace pdf
