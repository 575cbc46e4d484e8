// The device colour spaces: DeviceGray, DeviceRGB, DeviceCMYK (ISO 32000-1 §8.6.4).
#pragma once

#include "pdf/graphics/color/PdfColorSpace.h"

namespace pdf {

// The three classes each fix their family, name and component count; the conversions are defined
// out of line.
class PdfGrayDeviceColorSpace : public PdfColorSpace {
public:
    // PdfICCBasedColorSpace::convertRow8 compares an alternate's kind() with DeviceCMYK by enum
    // order, so where these families sit in PdfColorFamily decides which alternates take its 8-bit
    // shortcut.
    PdfColorFamily kind() const override { return PdfColorFamily::DeviceGray; }
    std::string_view family() const override { return "DeviceGray"; }
    int componentCount() const override { return 1; }
    void toRgb(const float* c, float rgb[3]) const override;
    void convertRow(const float* c, int n, uint8_t* out) const override;
    void convertRow8(const uint8_t* s, int n, uint8_t* out) const override;
};

class PdfRGBDeviceColorSpace : public PdfColorSpace {
public:
    PdfColorFamily kind() const override { return PdfColorFamily::DeviceRGB; }
    std::string_view family() const override { return "DeviceRGB"; }
    int componentCount() const override { return 3; }
    void toRgb(const float* c, float rgb[3]) const override;
    void convertRow(const float* c, int n, uint8_t* out) const override;
    void convertRow8(const uint8_t* s, int n, uint8_t* out) const override;
};

// Unlike gray and RGB, this space overrides initialColor but not convertRow, so float rows go
// through the PdfColorSpace conversion.
class PdfCMYKDeviceColorSpace : public PdfColorSpace {
public:
    PdfColorFamily kind() const override { return PdfColorFamily::DeviceCMYK; }
    std::string_view family() const override { return "DeviceCMYK"; }
    int componentCount() const override { return 4; }
    void initialColor(float* c) const override;
    void toRgb(const float* c, float rgb[3]) const override;
    void convertRow8(const uint8_t* s, int n, uint8_t* out) const override;
};

} // namespace pdf
