/*
 * Builds an ICCBased colour space from a [/ICCBased stream] array. It reads /N, keeps the profile
 * stream uninterpreted and picks an alternate space that carries every conversion. The alternate
 * is /Alternate when it has N components and is not a pattern space, otherwise the device space of
 * 1, 3 or 4 components. /Range is read into two floats per component, which initialColor,
 * defaultDecode and the 8-bit shortcut in convertRow8 depend on. The other methods read
 * m_alternate and m_ranges without checks, so they rely on create having succeeded.
 */
#include "pdf/graphics/color/PdfICCBasedColorSpace.h"

#include <algorithm>
#include <cmath>

namespace pdf {

Ref<PdfColorSpace> PdfICCBasedColorSpace::create(const PdfArray& array, PdfResources* resources, int depth) {
    // The array must be exactly [/ICCBased stream]; any other length is rejected.
    if (array.count() != 2) return nullptr;
    auto stream = array.getStream(1);
    if (!stream || !stream->dictionary()) return nullptr;
    const PdfDictionary& dict = *stream->dictionary();
    int n = dict.getInteger("N");
    // A component count outside 1..kMaxComponents rejects the space, so the fixed-size buffers
    // used for colours are never overrun.
    if (n < 1 || n > PdfColor::kMaxComponents) return nullptr;
    Ref<PdfICCBasedColorSpace> cs(new PdfICCBasedColorSpace);
    cs->m_count = n;
    cs->m_profile = stream;
    if (auto alt = dict.get("Alternate")) {
        // depth grows by one for each nested space handed to PdfColorSpace::create.
        cs->m_alternate = PdfColorSpace::create(alt, resources, depth + 1);
        // An alternate of another size than the profile cannot carry its colours; fall back to
        // the device space of that size.
        if (cs->m_alternate && (cs->m_alternate->componentCount() != n || cs->m_alternate->isPattern()))
            cs->m_alternate = nullptr;
    }
    // With no usable alternate, only N = 1, 3 or 4 has a device fallback; N = 2, for example,
    // yields null.
    if (!cs->m_alternate) {
        if (n == 1)
            cs->m_alternate = deviceGray();
        else if (n == 3)
            cs->m_alternate = deviceRGB();
        else if (n == 4)
            cs->m_alternate = deviceCMYK();
        else
            return nullptr;
    }
    // The default ranges are [0, 1] for each component, so N = 3 starts as {0, 1, 0, 1, 0, 1}.
    cs->m_ranges.assign(size_t(2 * n), 0.0f);
    for (int i = 0; i < n; ++i)
        cs->m_ranges[size_t(2 * i + 1)] = 1;
    if (auto range = dict.getArray("Range")) {
        // A /Range of the wrong length rejects the whole space rather than falling back to the
        // defaults.
        if (range->count() != size_t(2 * n)) return nullptr;
        for (int i = 0; i < n; ++i) {
            // The NaN default makes an entry that getDouble cannot read fail the isfinite test
            // below.
            double lo = range->getDouble(size_t(2 * i), NAN), hi = range->getDouble(size_t(2 * i + 1), NAN);
            if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return nullptr;
            cs->m_ranges[size_t(2 * i)] = float(lo), cs->m_ranges[size_t(2 * i + 1)] = float(hi);
            // Any pair other than [0, 1] turns off the byte shortcut in convertRow8.
            if (lo != 0 || hi != 1) cs->m_defaultRanges = false;
        }
    }
    return cs;
}

void PdfICCBasedColorSpace::initialColor(float* c) const {
    // Zero is clamped into each component's range: [-128, 127] gives 0 and [0.2, 1] gives 0.2.
    for (int i = 0; i < m_count; ++i)
        c[i] = std::clamp(0.0f, m_ranges[size_t(2 * i)], m_ranges[size_t(2 * i + 1)]);
}

void PdfICCBasedColorSpace::defaultDecode(int, float* d) const {
    // All 2 * N range values are copied whatever the bit depth, so d must hold 2 *
    // componentCount() floats.
    std::copy(m_ranges.begin(), m_ranges.end(), d);
}

void PdfICCBasedColorSpace::convertRow8(const uint8_t* s, int n, uint8_t* out) const {
    // With the default ranges the bytes mean the same to the alternate device space.
    if (m_defaultRanges && m_alternate->kind() <= PdfColorFamily::DeviceCMYK) {
        // Which alternates qualify depends on the order of PdfColorFamily, since kind() is
        // compared with <=.
        m_alternate->convertRow8(s, n, out);
        return;
    }
    PdfColorSpace::convertRow8(s, n, out);
}

} // namespace pdf
