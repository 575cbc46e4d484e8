#include "pdf/graphics/images/PdfImageColorModel.h"

#include "pdf/base/PdfException.h"
#include "pdf/model/PdfResources.h"

#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

inline uint8_t toByte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return uint8_t(v * 255.0f + 0.5f);
}

class GrayModel : public PdfImageColorModel {
public:
    int componentCount() const override { return 1; }
    Kind kind() const override { return Kind::Gray; }
    std::string name() const override { return "DeviceGray"; }
    void convertRow(const float* c, int n, uint8_t* out) const override {
        for (int i = 0; i < n; ++i) out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = toByte(c[i]);
    }
};

class RgbModel : public PdfImageColorModel {
public:
    int componentCount() const override { return 3; }
    Kind kind() const override { return Kind::Rgb; }
    std::string name() const override { return "DeviceRGB"; }
    void convertRow(const float* c, int n, uint8_t* out) const override {
        for (int i = 0; i < n * 3; ++i) out[i] = toByte(c[i]);
    }
};

class CmykModel : public PdfImageColorModel {
public:
    int componentCount() const override { return 4; }
    std::string name() const override { return "DeviceCMYK"; }
    void convertRow(const float* c, int n, uint8_t* out) const override {
        for (int i = 0; i < n; ++i, c += 4, out += 3) {
            float k = 1 - std::clamp(c[3], 0.0f, 1.0f);
            out[0] = toByte((1 - std::clamp(c[0], 0.0f, 1.0f)) * k);
            out[1] = toByte((1 - std::clamp(c[1], 0.0f, 1.0f)) * k);
            out[2] = toByte((1 - std::clamp(c[2], 0.0f, 1.0f)) * k);
        }
    }
};

// CIE L*a*b* (ISO 32000-1 §8.6.5.4) to sRGB under the D65 white point, a close approximation.
class LabModel : public PdfImageColorModel {
public:
    explicit LabModel(std::vector<double> range) : m_range(std::move(range)) {}
    int componentCount() const override { return 3; }
    std::string name() const override { return "Lab"; }
    std::vector<double> defaultDecode(int) const override {
        return {0, 100, m_range[0], m_range[1], m_range[2], m_range[3]};
    }
    void convertRow(const float* c, int n, uint8_t* out) const override {
        for (int i = 0; i < n; ++i, c += 3, out += 3) {
            double fy = (c[0] + 16) / 116.0, fx = fy + c[1] / 500.0, fz = fy - c[2] / 200.0;
            auto g = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
            double X = 0.9505 * g(fx), Y = g(fy), Z = 1.089 * g(fz);
            double r = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
            double gg = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
            double b = 0.0557 * X - 0.2040 * Y + 1.0570 * Z;
            auto gamma = [](double v) {
                v = std::clamp(v, 0.0, 1.0);
                return float(v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
            };
            out[0] = toByte(gamma(r));
            out[1] = toByte(gamma(gg));
            out[2] = toByte(gamma(b));
        }
    }

private:
    std::vector<double> m_range;
};

class IndexedModel : public PdfImageColorModel {
public:
    IndexedModel(std::unique_ptr<PdfImageColorModel> base, int hival, const std::string& lookup)
        : m_hival(std::clamp(hival, 0, 255)) {
        int nb = base->componentCount();
        std::vector<float> comps(size_t(m_hival + 1) * nb);
        for (int i = 0; i <= m_hival; ++i)
            for (int c = 0; c < nb; ++c) {
                size_t at = size_t(i) * nb + c;
                float v = at < lookup.size() ? uint8_t(lookup[at]) / 255.0f : 0.0f;
                // The lookup bytes span the base space's range (Lab's L is 0..100).
                auto d = base->defaultDecode(8);
                if (size_t(c * 2 + 1) < d.size()) v = float(d[c * 2] + v * (d[c * 2 + 1] - d[c * 2]));
                comps[at] = v;
            }
        m_palette.resize(size_t(m_hival + 1) * 3);
        base->convertRow(comps.data(), m_hival + 1, m_palette.data());
    }
    int componentCount() const override { return 1; }
    std::string name() const override { return "Indexed"; }
    std::vector<double> defaultDecode(int bpc) const override { return {0, double((1 << std::min(bpc, 16)) - 1)}; }
    void convertRow(const float* c, int n, uint8_t* out) const override {
        for (int i = 0; i < n; ++i) {
            int idx = int(std::lround(std::isfinite(c[i]) ? c[i] : 0));
            idx = std::clamp(idx, 0, m_hival);
            out[i * 3] = m_palette[idx * 3];
            out[i * 3 + 1] = m_palette[idx * 3 + 1];
            out[i * 3 + 2] = m_palette[idx * 3 + 2];
        }
    }

private:
    int m_hival;
    std::vector<uint8_t> m_palette;
};

// Separation and DeviceN without their tint transforms: a tint of 1 is full ink (dark).
class TintModel : public PdfImageColorModel {
public:
    explicit TintModel(int n, bool none) : m_n(n), m_none(none) {}
    int componentCount() const override { return m_n; }
    std::string name() const override { return m_n == 1 ? "Separation" : "DeviceN"; }
    void convertRow(const float* c, int n, uint8_t* out) const override {
        for (int i = 0; i < n; ++i, c += m_n, out += 3) {
            float sum = 0;
            for (int k = 0; k < m_n; ++k) sum += std::clamp(c[k], 0.0f, 1.0f);
            uint8_t g = m_none ? 255 : toByte(1 - std::min(1.0f, sum));
            out[0] = out[1] = out[2] = g;
        }
    }

private:
    int m_n;
    bool m_none;
};

std::unique_ptr<PdfImageColorModel> byName(const std::string& n) {
    if (n == "DeviceGray" || n == "G" || n == "CalGray") return PdfImageColorModel::deviceGray();
    if (n == "DeviceRGB" || n == "RGB" || n == "CalRGB") return PdfImageColorModel::deviceRgb();
    if (n == "DeviceCMYK" || n == "CMYK") return PdfImageColorModel::deviceCmyk();
    return nullptr;
}

} // namespace

std::vector<double> PdfImageColorModel::defaultDecode(int) const {
    std::vector<double> d;
    for (int i = 0; i < componentCount(); ++i) {
        d.push_back(0);
        d.push_back(1);
    }
    return d;
}

std::unique_ptr<PdfImageColorModel> PdfImageColorModel::deviceGray() { return std::make_unique<GrayModel>(); }
std::unique_ptr<PdfImageColorModel> PdfImageColorModel::deviceRgb() { return std::make_unique<RgbModel>(); }
std::unique_ptr<PdfImageColorModel> PdfImageColorModel::deviceCmyk() { return std::make_unique<CmykModel>(); }

std::unique_ptr<PdfImageColorModel> PdfImageColorModel::create(const Ref<PdfBase>& value, PdfResources* resources,
                                                               int depth) {
    if (!value || depth > 8) pdfAbort();
    if (auto name = value->asName()) {
        if (auto m = byName(name->name())) return m;
        if (name->is("I") || name->is("Indexed") || name->is("Pattern")) pdfAbort();
        if (resources) {
            if (auto named = resources->lookup("ColorSpace", name->name())) return create(named, resources, depth + 1);
        }
        pdfAbort();
    }
    auto array = value->asArray();
    if (!array || array->empty()) pdfAbort();
    std::string family = array->getName(0);
    if (array->count() == 1) {
        if (auto m = byName(family)) return m;
        pdfAbort();
    }
    if (family == "CalGray") return deviceGray();
    if (family == "CalRGB") return deviceRgb();
    if (family == "Lab") {
        std::vector<double> range{-100, 100, -100, 100};
        if (auto d = array->getDictionary(1)) {
            auto r = d->getDoubleArray("Range");
            if (r.size() == 4) range = r;
        }
        return std::make_unique<LabModel>(range);
    }
    if (family == "ICCBased") {
        auto s = array->getStream(1);
        if (!s) pdfAbort();
        if (auto alt = s->dictionary()->get("Alternate")) {
            try {
                auto m = create(alt, resources, depth + 1);
                int n = s->dictionary()->getInteger("N", m->componentCount());
                if (m->componentCount() == n) return m;
            } catch (const PdfAbortException&) {
            }
        }
        switch (s->dictionary()->getInteger("N", 0)) {
        case 1: return deviceGray();
        case 3: return deviceRgb();
        case 4: return deviceCmyk();
        default: pdfAbort();
        }
    }
    if (family == "Indexed" || family == "I") {
        if (array->count() < 4) pdfAbort();
        auto base = create(array->get(1), resources, depth + 1);
        int hival = array->getInteger(2, 0);
        std::string lookup;
        auto l = array->get(3);
        if (l && l->asString())
            lookup = l->asString()->bytes();
        else if (l && l->asStream())
            lookup = l->asStream()->decodedData(true, 4096);
        return std::make_unique<IndexedModel>(std::move(base), hival, lookup);
    }
    if (family == "Separation") {
        return std::make_unique<TintModel>(1, array->getName(1) == "None");
    }
    if (family == "DeviceN") {
        auto names = array->getArray(1);
        int n = names ? int(names->count()) : 0;
        if (n < 1 || n > 32) pdfAbort();
        return std::make_unique<TintModel>(n, false);
    }
    pdfAbort();
}

} // namespace pdf
