/*
 * Wraps the colour layer's PdfColorSpace objects in SpaceAdapter, so the content interpreter sees
 * them through the PdfRenderColorSpace interface. create maps the three device-space names and
 * their abbreviations to shared static adapters. Anything else goes to PdfColorSpace::create, and
 * a failure or a thrown PdfException becomes null. A pattern space with a base gets a second
 * adapter for that base, which answers its component count, initial colour and RGB conversion.
 * Other spaces copy at most kMaxComponents components into a float buffer and clamp the RGB they
 * produce to 0..1.
 */
#include "pdf/graphics/content/PdfRenderColorSpace.h"

#include "pdf/base/PdfException.h"
#include "pdf/graphics/color/PdfColorSpace.h"
#include "pdf/model/PdfResources.h"

#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

// The interpreter's view of a colour space of the colour layer.
class SpaceAdapter : public PdfRenderColorSpace {
public:
    // Only a pattern space with a base (an uncoloured pattern's space) gets m_under; a coloured
    // pattern leaves it null.
    explicit SpaceAdapter(Ref<PdfColorSpace> space) : m_space(std::move(space)) {
        if (m_space->isPattern() && m_space->base())
            m_under = std::make_shared<SpaceAdapter>(m_space->base());
    }
    int componentCount() const override {
        if (m_space->isPattern()) return m_under ? m_under->componentCount() : 0;
        // The clamp keeps the count within the float buffers that initialColor and toRgb use, and
        // a negative count reads as 0.
        return std::clamp(m_space->componentCount(), 0, PdfColor::kMaxComponents);
    }
    std::vector<double> initialColor() const override {
        int n = componentCount();
        // A pattern starts with zeros of the underlying space's count: three for a pattern over
        // DeviceRGB, none without a base.
        if (m_space->isPattern()) return std::vector<double>(size_t(n), 0.0);
        float c[PdfColor::kMaxComponents] = {};
        m_space->initialColor(c);
        return std::vector<double>(c, c + n);
    }
    void toRgb(const double* components, size_t count, double rgb[3]) const override {
        if (m_space->isPattern()) {
            if (m_under)
                m_under->toRgb(components, count, rgb);
            else
                rgb[0] = rgb[1] = rgb[2] = 0;
            return;
        }
        float c[PdfColor::kMaxComponents] = {};
        int n = componentCount();
        // Copies min(n, count) components and leaves the rest 0, so DeviceCMYK given two values
        // converts them as c and m with y = k = 0; NaN or infinite inputs become 0.
        for (int i = 0; i < n && size_t(i) < count; ++i)
            c[i] = std::isfinite(components[i]) ? float(components[i]) : 0.f;
        float out[3] = {0, 0, 0};
        m_space->toRgb(c, out);
        for (int i = 0; i < 3; ++i)
            rgb[i] = std::isfinite(out[i]) ? std::clamp(double(out[i]), 0.0, 1.0) : 0.0;
    }
    bool isPattern() const override { return m_space->isPattern(); }
    std::shared_ptr<const PdfRenderColorSpace> underlying() const override { return m_under; }

private:
    Ref<PdfColorSpace> m_space;
    std::shared_ptr<const PdfRenderColorSpace> m_under;
};

} // namespace

std::shared_ptr<const PdfRenderColorSpace> PdfRenderColorSpace::deviceGray() {
    // Built once on the first call and shared by every caller, so every DeviceGray or G name
    // yields the same object.
    static auto s = std::make_shared<SpaceAdapter>(PdfColorSpace::deviceGray());
    return s;
}
std::shared_ptr<const PdfRenderColorSpace> PdfRenderColorSpace::deviceRgb() {
    static auto s = std::make_shared<SpaceAdapter>(PdfColorSpace::deviceRGB());
    return s;
}
std::shared_ptr<const PdfRenderColorSpace> PdfRenderColorSpace::deviceCmyk() {
    static auto s = std::make_shared<SpaceAdapter>(PdfColorSpace::deviceCMYK());
    return s;
}

std::shared_ptr<const PdfRenderColorSpace> PdfRenderColorSpace::create(const Ref<PdfBase>& value,
                                                                       const PdfResources* resources, int) {
    if (!value) return nullptr;
    // Device names are resolved here without the colour layer, reusing the shared adapters; other
    // names and arrays fall through.
    if (auto* n = value->asName()) {
        const std::string& name = n->name();
        if (name == "DeviceGray" || name == "G") return deviceGray();
        if (name == "DeviceRGB" || name == "RGB") return deviceRgb();
        if (name == "DeviceCMYK" || name == "CMYK") return deviceCmyk();
    }
    Ref<PdfColorSpace> space;
    // Both abort and ordinary PDF exceptions are swallowed, so a malformed space yields null
    // instead of stopping the content.
    try {
        space = PdfColorSpace::create(value, const_cast<PdfResources*>(resources));
    } catch (const PdfAbortException&) {
    } catch (const PdfException&) {
    }
    if (!space) return nullptr;
    return std::make_shared<SpaceAdapter>(space);
}

} // namespace pdf
