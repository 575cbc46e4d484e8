/*
 * Builds an Indexed colour space from [/Indexed base hival lookup] and converts every palette
 * entry to RGB once, keeping both a float and an 8-bit copy. Each lookup byte is first spread over
 * the base space's 8-bit default decode ranges and then passed through the base's toRgb. After
 * that, toRgb and convertRow map float indices through indexOf and convertRow8 maps byte indices,
 * and all three only read the precomputed tables.
 */
#include "pdf/graphics/color/PdfIndexedColorSpace.h"

#include <algorithm>
#include <cmath>

namespace pdf {

Ref<PdfColorSpace> PdfIndexedColorSpace::create(const PdfArray& array, PdfResources* resources, int depth) {
    // The array must have exactly four elements.
    if (array.count() != 4) return nullptr;
    // depth grows by one so nested spaces stay bounded by PdfColorSpace::create.
    auto base = PdfColorSpace::create(array.get(1), resources, depth + 1);
    // ISO 32000-1 §8.6.6.3: the base may be any space but Pattern or Indexed.
    if (!base || base->isPattern() || base->kind() == PdfColorFamily::Indexed) return nullptr;
    // hival must be a finite number.
    auto hivalObj = array.get(2);
    if (!hivalObj || !hivalObj->isNumber()) return nullptr;
    double hival = hivalObj->asNumber()->doubleValue();
    if (!std::isfinite(hival)) return nullptr;
    Ref<PdfIndexedColorSpace> cs(new PdfIndexedColorSpace);
    cs->m_base = base;
    // hival is floored and clamped to 0..255: 15.9 gives 15 (16 entries), 300 gives 255 and -3
    // gives 0.
    cs->m_maxIndex = int(std::clamp(std::floor(hival), 0.0, 255.0));
    const int nb = base->componentCount();
    // For example, an RGB base with hival 15 needs 3 * 16 = 48 lookup bytes.
    const size_t need = size_t(nb) * size_t(cs->m_maxIndex + 1);
    auto lookup = array.get(3);
    if (!lookup) return nullptr;
    // A string is taken as is, and a stream is decoded with need passed along; any other type
    // rejects the space.
    if (auto s = lookup->asString())
        cs->m_lookup = s->bytes();
    else if (auto st = lookup->asStream())
        cs->m_lookup = st->decodedData(true, need);
    else
        return nullptr;
    // A table that is too short is padded with zero bytes, a long one cut.
    cs->m_lookup.resize(need, '\0');

    // Lookup bytes span the base space's component ranges (ISO 32000-1 §8.6.6.3).
    float decode[2 * PdfColor::kMaxComponents];
    // The decode buffer holds 2 * kMaxComponents floats, enough for any base's pair per component.
    base->defaultDecode(8, decode);
    cs->m_rgb.resize(size_t(3) * size_t(cs->m_maxIndex + 1));
    cs->m_rgbFloat.resize(cs->m_rgb.size());
    float comps[PdfColor::kMaxComponents];
    for (int i = 0; i <= cs->m_maxIndex; ++i) {
        for (int k = 0; k < nb; ++k) {
            // Byte i * nb + k is component k of entry i, mapped linearly onto its range: with [0,
            // 1], byte 128 gives 0.502; with [-128, 127], byte 255 gives 127.
            float b = uint8_t(cs->m_lookup[size_t(i * nb + k)]) / 255.0f;
            comps[k] = decode[2 * k] + b * (decode[2 * k + 1] - decode[2 * k]);
        }
        float* rgb = &cs->m_rgbFloat[size_t(3 * i)];
        // The float RGB is written straight into m_rgbFloat and then rounded to bytes for m_rgb,
        // so both tables hold the same entries.
        base->toRgb(comps, rgb);
        for (int ch = 0; ch < 3; ++ch)
            cs->m_rgb[size_t(3 * i + ch)] = colorToByte(rgb[ch]);
    }
    return cs;
}

void PdfIndexedColorSpace::defaultDecode(int bitsPerComponent, float* d) const {
    d[0] = 0;
    // The index decode is [0, 2^bpc - 1], so 8 bits gives [0, 255]; bpc is clamped to 1..16 so the
    // shift stays small.
    d[1] = float((1 << std::clamp(bitsPerComponent, 1, 16)) - 1);
}

// !(v > 0) also catches NaN, so NaN and negatives give entry 0.
int PdfIndexedColorSpace::indexOf(float v) const {
    // An index outside the palette takes the nearest entry.
    if (!(v > 0)) return 0;
    if (v >= float(m_maxIndex)) return m_maxIndex;
    // nearbyint follows the current rounding mode, which by default rounds halves to even, so 2.5
    // gives 2.
    return int(std::nearbyint(v));
}

void PdfIndexedColorSpace::toRgb(const float* c, float rgb[3]) const {
    const float* e = &m_rgbFloat[size_t(3 * indexOf(c[0]))];
    rgb[0] = e[0], rgb[1] = e[1], rgb[2] = e[2];
}

// One float per pixel is read, since an Indexed space has one component.
void PdfIndexedColorSpace::convertRow(const float* c, int n, uint8_t* out) const {
    for (int i = 0; i < n; ++i, out += 3) {
        const uint8_t* e = &m_rgb[size_t(3 * indexOf(c[i]))];
        out[0] = e[0], out[1] = e[1], out[2] = e[2];
    }
}

void PdfIndexedColorSpace::convertRow8(const uint8_t* s, int n, uint8_t* out) const {
    for (int i = 0; i < n; ++i, out += 3) {
        // Bytes above maxIndex take the last entry: with maxIndex 15, byte 200 gives entry 15.
        const uint8_t* e = &m_rgb[size_t(3 * std::min<int>(s[i], m_maxIndex))];
        out[0] = e[0], out[1] = e[1], out[2] = e[2];
    }
}

} // namespace pdf
