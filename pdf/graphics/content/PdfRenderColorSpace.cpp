#include "pdf/graphics/content/PdfRenderColorSpace.h"

#include "pdf/base/PdfException.h"
#include "pdf/model/PdfResources.h"

#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

double at(const double* c, size_t n, size_t i) {
    double v = i < n ? c[i] : 0.0;
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

class GraySpace : public PdfRenderColorSpace {
public:
    int componentCount() const override { return 1; }
    void toRgb(const double* c, size_t n, double rgb[3]) const override { rgb[0] = rgb[1] = rgb[2] = at(c, n, 0); }
};

class RgbSpace : public PdfRenderColorSpace {
public:
    int componentCount() const override { return 3; }
    void toRgb(const double* c, size_t n, double rgb[3]) const override {
        for (int i = 0; i < 3; ++i) rgb[i] = at(c, n, i);
    }
};

class CmykSpace : public PdfRenderColorSpace {
public:
    int componentCount() const override { return 4; }
    std::vector<double> initialColor() const override { return {0, 0, 0, 1}; }
    void toRgb(const double* c, size_t n, double rgb[3]) const override {
        double k = at(c, n, 3);
        for (int i = 0; i < 3; ++i) rgb[i] = (1 - at(c, n, i)) * (1 - k);
    }
};

// CIE L*a*b* to sRGB through XYZ with the D65 white point (ISO 32000-1 §8.6.5.4).
class LabSpace : public PdfRenderColorSpace {
public:
    explicit LabSpace(std::vector<double> range) : m_range(std::move(range)) {
        if (m_range.size() != 4) m_range = {-100, 100, -100, 100};
    }
    int componentCount() const override { return 3; }
    void toRgb(const double* c, size_t n, double rgb[3]) const override {
        auto raw = [&](size_t i) { return i < n && std::isfinite(c[i]) ? c[i] : 0.0; };
        double L = std::clamp(raw(0), 0.0, 100.0);
        double a = std::clamp(raw(1), m_range[0], m_range[1]);
        double b = std::clamp(raw(2), m_range[2], m_range[3]);
        double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
        auto g = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
        double X = 0.9505 * g(fx), Y = g(fy), Z = 1.089 * g(fz);
        double lin[3] = {3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
                         0.0557 * X - 0.2040 * Y + 1.0570 * Z};
        for (int i = 0; i < 3; ++i) {
            double v = std::clamp(lin[i], 0.0, 1.0);
            rgb[i] = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        }
    }

private:
    std::vector<double> m_range;
};

class IndexedSpace : public PdfRenderColorSpace {
public:
    IndexedSpace(std::shared_ptr<const PdfRenderColorSpace> base, int hival, std::string lookup)
        : m_base(std::move(base)), m_hival(std::clamp(hival, 0, 255)), m_lookup(std::move(lookup)) {}
    int componentCount() const override { return 1; }
    void toRgb(const double* c, size_t n, double rgb[3]) const override {
        double v = n > 0 && std::isfinite(c[0]) ? c[0] : 0.0;
        int index = std::clamp(int(std::lround(v)), 0, m_hival);
        int nb = m_base->componentCount();
        double comps[32];
        for (int i = 0; i < nb && i < 32; ++i) {
            size_t pos = size_t(index) * nb + i;
            comps[i] = pos < m_lookup.size() ? (unsigned char)m_lookup[pos] / 255.0 : 0.0;
        }
        m_base->toRgb(comps, size_t(std::min(nb, 32)), rgb);
    }

private:
    std::shared_ptr<const PdfRenderColorSpace> m_base;
    int m_hival;
    std::string m_lookup;
};

// Separation and DeviceN without their tint transforms: the tint read as the amount of ink,
// shown as gray (an "All" or "Black" colorant is the common case).
class TintSpace : public PdfRenderColorSpace {
public:
    explicit TintSpace(int n, bool none) : m_n(std::clamp(n, 1, 32)), m_none(none) {}
    int componentCount() const override { return m_n; }
    std::vector<double> initialColor() const override { return std::vector<double>(m_n, 1.0); }
    void toRgb(const double* c, size_t n, double rgb[3]) const override {
        double ink = 0;
        for (int i = 0; i < m_n; ++i) ink = std::max(ink, at(c, n, i));
        rgb[0] = rgb[1] = rgb[2] = m_none ? 1.0 : 1 - ink;
    }

private:
    int m_n;
    bool m_none;
};

class PatternSpace : public PdfRenderColorSpace {
public:
    explicit PatternSpace(std::shared_ptr<const PdfRenderColorSpace> under) : m_under(std::move(under)) {}
    int componentCount() const override { return m_under ? m_under->componentCount() : 0; }
    void toRgb(const double* c, size_t n, double rgb[3]) const override {
        if (m_under) m_under->toRgb(c, n, rgb);
        else rgb[0] = rgb[1] = rgb[2] = 0;
    }
    bool isPattern() const override { return true; }
    std::shared_ptr<const PdfRenderColorSpace> underlying() const override { return m_under; }

private:
    std::shared_ptr<const PdfRenderColorSpace> m_under;
};

std::shared_ptr<const PdfRenderColorSpace> byName(const std::string& name) {
    if (name == "DeviceGray" || name == "G" || name == "CalGray") return PdfRenderColorSpace::deviceGray();
    if (name == "DeviceRGB" || name == "RGB" || name == "CalRGB") return PdfRenderColorSpace::deviceRgb();
    if (name == "DeviceCMYK" || name == "CMYK") return PdfRenderColorSpace::deviceCmyk();
    if (name == "Pattern") return std::make_shared<PatternSpace>(nullptr);
    return nullptr;
}

} // namespace

std::shared_ptr<const PdfRenderColorSpace> PdfRenderColorSpace::deviceGray() {
    static auto s = std::make_shared<GraySpace>();
    return s;
}
std::shared_ptr<const PdfRenderColorSpace> PdfRenderColorSpace::deviceRgb() {
    static auto s = std::make_shared<RgbSpace>();
    return s;
}
std::shared_ptr<const PdfRenderColorSpace> PdfRenderColorSpace::deviceCmyk() {
    static auto s = std::make_shared<CmykSpace>();
    return s;
}

std::shared_ptr<const PdfRenderColorSpace> PdfRenderColorSpace::create(const Ref<PdfBase>& value,
                                                                       const PdfResources* resources, int depth) {
    if (!value || depth > 8) return nullptr;
    if (auto* n = value->asName()) {
        if (auto s = byName(n->name())) return s;
        if (!resources) return nullptr;
        Ref<PdfBase> named;
        try {
            named = resources->lookup("ColorSpace", n->name());
        } catch (const PdfAbortException&) {
        }
        if (!named || named->asName()) return named && named->asName()->name() != n->name() ? byName(named->asName()->name()) : nullptr;
        return create(named, resources, depth + 1);
    }
    auto* a = value->asArray();
    if (!a || a->empty()) return nullptr;
    std::string family = a->getName(0);
    if (auto s = byName(family); s && family != "Pattern") return s;
    if (family == "Pattern") {
        return std::make_shared<PatternSpace>(a->count() > 1 ? create(a->get(1), resources, depth + 1) : nullptr);
    }
    if (family == "ICCBased") {
        auto stream = a->getStream(1);
        if (!stream) return nullptr;
        if (auto alt = stream->dictionary()->get("Alternate")) {
            if (auto s = create(alt, resources, depth + 1)) return s;
        }
        int n = stream->dictionary()->getInteger("N", 3);
        return n == 1 ? deviceGray() : n == 4 ? deviceCmyk() : deviceRgb();
    }
    if (family == "Lab") {
        auto dict = a->getDictionary(1);
        return std::make_shared<LabSpace>(dict ? dict->getDoubleArray("Range") : std::vector<double>{});
    }
    if (family == "Indexed" || family == "I") {
        auto base = create(a->get(1), resources, depth + 1);
        if (!base || base->isPattern()) return nullptr;
        std::string lookup;
        Ref<PdfBase> table = a->get(3);
        if (table && table->asString()) lookup = table->asString()->bytes();
        else if (table && table->asStream()) lookup = table->asStream()->decodedData(true, 256 * 32);
        return std::make_shared<IndexedSpace>(base, a->getInteger(2, 0), std::move(lookup));
    }
    if (family == "Separation") {
        return std::make_shared<TintSpace>(1, a->getName(1) == "None");
    }
    if (family == "DeviceN") {
        auto names = a->getArray(1);
        return std::make_shared<TintSpace>(names ? int(names->count()) : 1, false);
    }
    return nullptr;
}

} // namespace pdf
