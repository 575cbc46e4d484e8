/*
 * Implements Separation and DeviceN through PdfTintColorSpace, plus the Pattern space. Both tint
 * creators read colorant names into m_names and then call setUp. setUp builds the alternate space
 * and the tint function and requires the function's inputs to match the names and its outputs to
 * match the alternate's components. Every conversion runs the tint function and then the
 * alternate's toRgb. One-colorant spaces precompute 256 RGB triples that the row converters index
 * directly, while rows of several colorants go through a per-call cache. Pattern spaces only
 * forward to an optional base space.
 */
#include "pdf/graphics/color/PdfSpecialColorSpaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pdf {

namespace {

// Converts a name or a string to its text; null or any other type gives an empty string.
std::string nameOrString(const Ref<PdfBase>& v) {
    if (!v) return {};
    if (auto n = v->asName()) return n->name();
    if (auto s = v->asString()) return s->bytes();
    return {};
}

} // namespace

bool PdfTintColorSpace::setUp(const Ref<PdfBase>& alternate, const Ref<PdfBase>& function,
                              PdfResources* resources, int depth) {
    m_alternate = PdfColorSpace::create(alternate, resources, depth + 1);
    // The alternate may not be a pattern space, since colours must convert through it.
    if (!m_alternate || m_alternate->isPattern()) return false;
    m_function = PdfFunction::create(function);
    if (!m_function) return false;
    // A Separation has one name, so it needs a one-input function whose output count matches the
    // alternate, for example four for DeviceCMYK.
    if (m_function->inputCount() != int(m_names.size()) ||
        m_function->outputCount() != m_alternate->componentCount())
        return false;
    // The table is built after m_function and m_alternate are set because toRgb uses both; the row
    // converters pick the table path by whether m_table is empty.
    if (m_names.size() == 1) {
        m_table.resize(256 * 3);
        for (int i = 0; i < 256; ++i) {
            // Entry i holds tint i / 255, so entry 128 is tint 0.502.
            float t = i / 255.0f, rgb[3];
            toRgb(&t, rgb);
            for (int ch = 0; ch < 3; ++ch)
                m_table[size_t(3 * i + ch)] = colorToByte(rgb[ch]);
        }
    }
    return true;
}

bool PdfTintColorSpace::paintsNothing() const {
    // This is true only when every colorant is named "None"; create never leaves m_names empty.
    return std::all_of(m_names.begin(), m_names.end(), [](const std::string& n) { return n == "None"; });
}

void PdfTintColorSpace::initialColor(float* c) const {
    // The initial colour is tint 1 for every colorant.
    for (size_t i = 0; i < m_names.size(); ++i)
        c[i] = 1;
}

void PdfTintColorSpace::toRgb(const float* c, float rgb[3]) const {
    double in[PdfFunction::kMaxInputs], out[PdfFunction::kMaxOutputs];
    // setUp has already made inputCount equal to this n and outputCount equal to the alternate's
    // component count.
    const int n = int(m_names.size());
    for (int i = 0; i < n; ++i)
        in[i] = c[i];
    m_function->evaluate(in, out);
    float alt[PdfColor::kMaxComponents];
    for (int i = 0; i < m_function->outputCount(); ++i)
        alt[i] = float(out[i]);
    m_alternate->toRgb(alt, rgb);
}

void PdfTintColorSpace::convertRow(const float* c, int n, uint8_t* out) const {
    const int nc = componentCount();
    if (!m_table.empty()) {
        for (int i = 0; i < n; ++i, out += 3) {
            // The comparisons are false for NaN, so it falls to 0; values are clamped to [0, 1]
            // before indexing.
            const float v = c[i] > 0 ? (c[i] < 1 ? c[i] : 1.0f) : 0.0f; // NaN reads as 0
            // The tint is rounded to the nearest table entry: 0.5 gives 128.
            int k = int(v * 255.0f + 0.5f);
            std::memcpy(out, &m_table[size_t(3 * k)], 3);
        }
        return;
    }
    // Without a table each pixel spans nc floats, which are converted one pixel at a time.
    for (int i = 0; i < n; ++i, c += nc, out += 3) {
        float rgb[3];
        toRgb(c, rgb);
        for (int ch = 0; ch < 3; ++ch)
            out[ch] = colorToByte(rgb[ch]);
    }
}

void PdfTintColorSpace::convertRow8(const uint8_t* s, int n, uint8_t* out) const {
    if (!m_table.empty()) {
        // Each byte indexes the 256-entry table directly.
        for (int i = 0; i < n; ++i, out += 3)
            std::memcpy(out, &m_table[size_t(3 * s[i])], 3);
        return;
    }
    // Several colorants: a small direct-mapped cache of this call's recent sample values, so
    // flat areas evaluate the tint transform once.
    const int nc = componentCount();
    // The vector is created per call, so cached colours never outlive one row;
    // value-initialisation starts every slot with used == false.
    constexpr int kSlots = 1024;
    struct Slot {
        uint8_t key[PdfColor::kMaxComponents];
        uint8_t rgb[3];
        bool used;
    };
    std::vector<Slot> cache(kSlots);
    for (int i = 0; i < n; ++i, s += nc, out += 3) {
        // The pixel's nc bytes are hashed by xoring each one in and multiplying, which picks the
        // slot.
        uint32_t h = 2166136261u;
        for (int k = 0; k < nc; ++k)
            h = (h ^ s[k]) * 16777619u;
        Slot& slot = cache[h % kSlots];
        // A colliding pixel overwrites the slot; the memcmp of the key means a slot never returns
        // another pixel's colour.
        if (!slot.used || std::memcmp(slot.key, s, size_t(nc)) != 0) {
            float comps[PdfColor::kMaxComponents], rgb[3];
            // The bytes become tints by dividing by 255, with no decode ranges applied.
            for (int k = 0; k < nc; ++k)
                comps[k] = s[k] / 255.0f;
            toRgb(comps, rgb);
            std::memcpy(slot.key, s, size_t(nc));
            for (int ch = 0; ch < 3; ++ch)
                slot.rgb[ch] = colorToByte(rgb[ch]);
            slot.used = true;
        }
        std::memcpy(out, slot.rgb, 3);
    }
}

Ref<PdfColorSpace> PdfSeparationColorSpace::create(const PdfArray& array, PdfResources* resources,
                                                   int depth) {
    // The array must be [/Separation name alternate tintTransform]; the name may be a name or a
    // string.
    if (array.count() != 4) return nullptr;
    auto nameObj = array.get(1);
    if (!nameObj || (!nameObj->asName() && !nameObj->asString())) return nullptr;
    Ref<PdfSeparationColorSpace> cs(new PdfSeparationColorSpace);
    cs->m_names.push_back(nameOrString(nameObj));
    if (!cs->setUp(array.get(2), array.get(3), resources, depth)) return nullptr;
    return cs;
}

Ref<PdfColorSpace> PdfDeviceNColorSpace::create(const PdfArray& array, PdfResources* resources, int depth) {
    // Four or five elements are accepted; a fifth element is not read.
    if (array.count() != 4 && array.count() != 5) return nullptr;
    auto names = array.getArray(1);
    // Between 1 and kMaxComponents colorants are allowed.
    if (!names || names->empty() || names->count() > size_t(PdfColor::kMaxComponents)) return nullptr;
    Ref<PdfDeviceNColorSpace> cs(new PdfDeviceNColorSpace);
    for (size_t i = 0; i < names->count(); ++i) {
        auto n = names->get(i);
        // Any entry that is neither a name nor a string rejects the whole space.
        if (!n || (!n->asName() && !n->asString())) return nullptr;
        cs->m_names.push_back(nameOrString(n));
    }
    if (!cs->setUp(array.get(2), array.get(3), resources, depth)) return nullptr;
    return cs;
}

Ref<PdfColorSpace> PdfPatternColorSpace::create(const PdfArray* array, PdfResources* resources, int depth) {
    Ref<PdfPatternColorSpace> cs(new PdfPatternColorSpace);
    // A null array or a one-element array leaves m_base null; a base that fails or is itself a
    // pattern space rejects the space.
    if (array && array->count() >= 2) {
        cs->m_base = PdfColorSpace::create(array->get(1), resources, depth + 1);
        if (!cs->m_base || cs->m_base->isPattern()) return nullptr;
    }
    return cs;
}

void PdfPatternColorSpace::initialColor(float* c) const {
    // Without a base, c is left as it was.
    if (m_base) m_base->initialColor(c);
}

void PdfPatternColorSpace::toRgb(const float* c, float rgb[3]) const {
    if (m_base) {
        m_base->toRgb(c, rgb);
        return;
    }
    // Without a base, the colour reads as black.
    rgb[0] = rgb[1] = rgb[2] = 0;
}

} // namespace pdf
