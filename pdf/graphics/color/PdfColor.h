// A colour as the graphics state keeps it: components in its colour space, an optional pattern.
#pragma once

#include "pdf/graphics/shading/PdfPattern.h"

#include <algorithm>
#include <array>

namespace pdf {

struct PdfColor {
    // DeviceN allows at most 32 colourants (ISO 32000-1 Annex C).
    static constexpr int kMaxComponents = 32;

    std::array<float, kMaxComponents> components{};
    int count = 0;
    // The pattern of a "scn" with a pattern name; null otherwise.
    Ref<PdfPattern> pattern;
    // A null colour (e.g. an absent /BC): nothing to paint or convert.
    bool isNull = true;

    PdfColor() = default;
    PdfColor(const float* values, int n) { set(values, n); }
    void set(const float* values, int n) {
        count = std::clamp(n, 0, kMaxComponents);
        std::copy(values, values + count, components.begin());
        isNull = false;
    }
    const float* data() const { return components.data(); }
    float* data() { return components.data(); }
};

} // namespace pdf
