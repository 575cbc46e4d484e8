// Indexed colour spaces (ISO 32000-1 §8.6.6.3): a palette of up to 256 colours in a base space.
#pragma once

#include "pdf/graphics/color/PdfColorSpace.h"

#include <string>
#include <vector>

namespace pdf {

class PdfIndexedColorSpace : public PdfColorSpace {
public:
    static Ref<PdfColorSpace> create(const PdfArray& array, PdfResources* resources, int depth);

    PdfColorFamily kind() const override { return PdfColorFamily::Indexed; }
    std::string_view family() const override { return "Indexed"; }
    int componentCount() const override { return 1; }
    void defaultDecode(int bitsPerComponent, float* decodeOut) const override;
    void toRgb(const float* c, float rgb[3]) const override;
    void convertRow(const float* c, int n, uint8_t* out) const override;
    void convertRow8(const uint8_t* s, int n, uint8_t* out) const override;
    Ref<PdfColorSpace> base() const override { return m_base; }

    int maxIndex() const { return m_maxIndex; }
    // base components x (maxIndex + 1) bytes.
    const std::string& lookupTable() const { return m_lookup; }
    // Entry i as 8-bit RGB (i clamped to 0..maxIndex).
    const uint8_t* rgbEntry(int i) const { return &m_rgb[size_t(3 * std::clamp(i, 0, m_maxIndex))]; }

private:
    int indexOf(float v) const;

    Ref<PdfColorSpace> m_base;
    int m_maxIndex = 0;
    std::string m_lookup;
    std::vector<uint8_t> m_rgb;    // 3 per entry
    std::vector<float> m_rgbFloat; // 3 per entry
};

} // namespace pdf
