// ICC-based colour spaces (ISO 32000-1 §8.6.5.5). The profile is kept, not interpreted: colours
// convert through /Alternate, or the device space of /N components.
#pragma once

#include "pdf/graphics/color/PdfColorSpace.h"

#include <vector>

namespace pdf {

class PdfICCBasedColorSpace : public PdfColorSpace {
public:
    static Ref<PdfColorSpace> create(const PdfArray& array, PdfResources* resources, int depth);

    PdfColorFamily kind() const override { return PdfColorFamily::ICCBased; }
    std::string_view family() const override { return "ICCBased"; }
    int componentCount() const override { return m_count; }
    void initialColor(float* c) const override;
    void defaultDecode(int bitsPerComponent, float* decodeOut) const override;
    void toRgb(const float* c, float rgb[3]) const override { m_alternate->toRgb(c, rgb); }
    void convertRow(const float* c, int n, uint8_t* out) const override {
        m_alternate->convertRow(c, n, out);
    }
    void convertRow8(const uint8_t* s, int n, uint8_t* out) const override;
    Ref<PdfColorSpace> base() const override { return m_alternate; }
    // The profile stream (kept for writing).
    const Ref<PdfStream>& profile() const { return m_profile; }

private:
    int m_count = 0;
    Ref<PdfColorSpace> m_alternate;
    Ref<PdfStream> m_profile;
    std::vector<float> m_ranges; // 2 per component
    bool m_defaultRanges = true;
};

} // namespace pdf
