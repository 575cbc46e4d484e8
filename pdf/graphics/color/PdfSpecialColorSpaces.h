// Special colour spaces (ISO 32000-1 §8.6.6): Separation and DeviceN (colorants shown through
// their alternate space and tint transform) and Pattern.
#pragma once

#include "pdf/graphics/color/PdfColorSpace.h"
#include "pdf/graphics/functions/PdfFunction.h"

#include <string>
#include <vector>

namespace pdf {

// Separation and DeviceN: components -> tint transform -> alternate space.
class PdfTintColorSpace : public PdfColorSpace {
public:
    int componentCount() const override { return int(m_names.size()); }
    void initialColor(float* c) const override;
    void toRgb(const float* c, float rgb[3]) const override;
    void convertRow(const float* c, int n, uint8_t* out) const override;
    void convertRow8(const uint8_t* s, int n, uint8_t* out) const override;
    Ref<PdfColorSpace> base() const override { return m_alternate; }
    const Ref<PdfFunction>& tintTransform() const { return m_function; }
    const std::vector<std::string>& names() const { return m_names; }
    bool paintsNothing() const override;

protected:
    // Reads the alternate and the function and checks their sizes; builds the 8-bit table of a
    // one-component space.
    bool setUp(const Ref<PdfBase>& alternate, const Ref<PdfBase>& function, PdfResources* resources,
               int depth);

    std::vector<std::string> m_names;
    Ref<PdfColorSpace> m_alternate;
    Ref<PdfFunction> m_function;
    std::vector<uint8_t> m_table; // one component: 256 RGB triples for tints i / 255
};

class PdfSeparationColorSpace : public PdfTintColorSpace {
public:
    static Ref<PdfColorSpace> create(const PdfArray& array, PdfResources* resources, int depth);
    PdfColorFamily kind() const override { return PdfColorFamily::Separation; }
    std::string_view family() const override { return "Separation"; }
};

class PdfDeviceNColorSpace : public PdfTintColorSpace {
public:
    // Also reads NChannel arrays (the attributes only describe the colorants; display goes
    // through the alternate space in both cases).
    static Ref<PdfColorSpace> create(const PdfArray& array, PdfResources* resources, int depth);
    PdfColorFamily kind() const override { return PdfColorFamily::DeviceN; }
    std::string_view family() const override { return "DeviceN"; }
};

class PdfPatternColorSpace : public PdfColorSpace {
public:
    // [/Pattern] or the name: no underlying space; [/Pattern base]: uncoloured patterns' space.
    static Ref<PdfColorSpace> create(const PdfArray* array, PdfResources* resources, int depth);
    PdfColorFamily kind() const override { return PdfColorFamily::Pattern; }
    std::string_view family() const override { return "Pattern"; }
    int componentCount() const override { return m_base ? m_base->componentCount() : 0; }
    void initialColor(float* c) const override;
    void toRgb(const float* c, float rgb[3]) const override;
    bool isPattern() const override { return true; }
    Ref<PdfColorSpace> base() const override { return m_base; }

private:
    Ref<PdfColorSpace> m_base;
};

} // namespace pdf
