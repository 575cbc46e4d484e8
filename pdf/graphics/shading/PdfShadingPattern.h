// Shading patterns (/PatternType 2, ISO 32000-1 §8.7.4.4): a shading, its matrix and an optional
// ExtGState that the painter applies while filling with the pattern.
#pragma once

#include "pdf/graphics/shading/PdfPattern.h"
#include "pdf/graphics/shading/PdfShading.h"

namespace pdf {

class PdfResources;

class PdfShadingPattern : public PdfPattern {
public:
    // A pattern dictionary with /PatternType 2; pass the value itself resolved. Null when it is no
    // shading pattern or its shading cannot be read.
    static Ref<PdfShadingPattern> create(const Ref<PdfBase>& value, PdfResources* resources);

    int patternType() const override { return 2; }
    const Ref<PdfShading>& shading() const { return m_shading; }
    // /ExtGState, for the interpreter to apply; null when absent.
    const Ref<PdfDictionary>& extGState() const { return m_extGState; }

private:
    Ref<PdfShading> m_shading;
    Ref<PdfDictionary> m_extGState;
};

} // namespace pdf
