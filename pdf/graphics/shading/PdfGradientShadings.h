// Shadings evaluated per pixel: function-based (type 1), axial (2) and radial (3). Each pixel
// centre is mapped back into shading space, so any matrix (skewed, non-uniformly scaled) gives
// the exact shape.
#pragma once

#include "pdf/graphics/shading/PdfShading.h"

#include <vector>

namespace pdf {

class PdfFunctionBasedShading : public PdfShading {
public:
    static Ref<PdfShading> create(const PdfDictionary& dict, PdfResources* resources);
    int shadingType() const override { return 1; }
    bool paintedBounds(PdfRectangle& out) const override;

protected:
    void paint(const Target& target) const override;

private:
    // Samples of the function per side of the grid a paint interpolates in.
    static constexpr int kFunctionGrid = 512;
    double m_domain[4] = {0, 1, 0, 1}; // x0 x1 y0 y1
    PdfMatrix m_matrix;                // domain -> shading space
};

// Axial and radial shadings: a parameter s in 0..1 along the axis or between the circles,
// /Domain mapping it to the function input, /Extend beyond the ends, and a colour ramp of
// kRampSize entries built once.
class PdfGradientShading : public PdfShading {
public:
    static constexpr int kRampSize = 1024;

    const double* coords() const { return m_coords; }
    bool extendStart() const { return m_extend[0]; }
    bool extendEnd() const { return m_extend[1]; }

protected:
    bool readGradient(const PdfDictionary& dict, PdfResources* resources, int coordCount);
    uint32_t rampAt(double s) const {
        s = s > 0 ? (s < 1 ? s : 1.0) : 0.0; // NaN reads as 0
        return m_ramp[size_t(s * (kRampSize - 1) + 0.5)];
    }

    double m_coords[6] = {};
    double m_domain[2] = {0, 1};
    bool m_extend[2] = {false, false};
    std::vector<uint32_t> m_ramp;
};

class PdfAxialShading : public PdfGradientShading {
public:
    static Ref<PdfShading> create(const PdfDictionary& dict, PdfResources* resources);
    int shadingType() const override { return 2; }

protected:
    void paint(const Target& target) const override;
};

class PdfRadialShading : public PdfGradientShading {
public:
    static Ref<PdfShading> create(const PdfDictionary& dict, PdfResources* resources);
    int shadingType() const override { return 3; }
    bool paintedBounds(PdfRectangle& out) const override;

protected:
    void paint(const Target& target) const override;
    // The largest s whose circle passes through the point and is painted (within 0..1 or an
    // extended end, radius not negative); false when no circle covers it.
    bool parameterAt(double x, double y, double& s) const;
};

} // namespace pdf
