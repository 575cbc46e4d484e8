// CIE-based colour spaces: CalGray, CalRGB and Lab (ISO 32000-1 §8.6.5), converted through CIE XYZ
// to sRGB.
#pragma once

#include "pdf/graphics/color/PdfColorSpace.h"

namespace pdf {

struct PdfCIEColor {
    double x = 0, y = 0, z = 0;
};

// Shared reading of /WhitePoint and /BlackPoint, and the XYZ to sRGB step.
class PdfCIEColorSpace : public PdfColorSpace {
public:
    const PdfCIEColor& whitePoint() const { return m_whitePoint; }
    const PdfCIEColor& blackPoint() const { return m_blackPoint; }

protected:
    // The dictionary is the second element of the array; false when /WhitePoint is missing or invalid.
    bool readPoints(const PdfDictionary& dict);
    // XYZ to sRGB in 0..1, with the Bradford-adapted matrix for a D50-like white (Z < 1).
    void xyzToRgb(double X, double Y, double Z, float rgb[3]) const;

    PdfCIEColor m_whitePoint;
    PdfCIEColor m_blackPoint;
};

class PdfCalGrayColorSpace : public PdfCIEColorSpace {
public:
    static Ref<PdfColorSpace> create(const PdfArray& array);
    PdfColorFamily kind() const override { return PdfColorFamily::CalGray; }
    std::string_view family() const override { return "CalGray"; }
    int componentCount() const override { return 1; }
    void toRgb(const float* c, float rgb[3]) const override;
    void convertRow8(const uint8_t* s, int n, uint8_t* out) const override;

private:
    double m_gamma = 1;
    uint8_t m_table[256] = {}; // 8-bit samples to gray
};

class PdfCalRGBColorSpace : public PdfCIEColorSpace {
public:
    static Ref<PdfColorSpace> create(const PdfArray& array);
    PdfColorFamily kind() const override { return PdfColorFamily::CalRGB; }
    std::string_view family() const override { return "CalRGB"; }
    int componentCount() const override { return 3; }
    void toRgb(const float* c, float rgb[3]) const override;
    void convertRow8(const uint8_t* s, int n, uint8_t* out) const override;

private:
    // Gamma-applied components to RGB.
    void linearToRgb(double a, double b, double c, float rgb[3]) const;

    double m_gamma[3] = {1, 1, 1};
    float m_linear[3][256] = {}; // 8-bit samples with each channel's gamma applied
    // XA YA ZA XB YB ZB XC YC ZC
    double m_matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool m_identity = true;
};

class PdfLabColorSpace : public PdfCIEColorSpace {
public:
    static Ref<PdfColorSpace> create(const PdfArray& array);
    PdfColorFamily kind() const override { return PdfColorFamily::Lab; }
    std::string_view family() const override { return "Lab"; }
    int componentCount() const override { return 3; }
    void initialColor(float* c) const override;
    void defaultDecode(int bitsPerComponent, float* decodeOut) const override;
    void toRgb(const float* c, float rgb[3]) const override;

private:
    // amin amax bmin bmax
    double m_range[4] = {-100, 100, -100, 100};
};

} // namespace pdf
