// Patterns: the common base of tiling and shading patterns (ISO 32000-1 §8.7.3).
#pragma once

#include "pdf/base/PdfGeometry.h"
#include "pdf/base/PdfRef.h"

namespace pdf {

class PdfPattern : public PdfReferencedObject {
public:
    // /PatternType: 1 tiling, 2 shading.
    virtual int patternType() const = 0;
    // /Matrix: pattern space to the default space of the page (or form) that uses the pattern.
    const PdfMatrix& matrix() const { return m_matrix; }

protected:
    PdfMatrix m_matrix;
};

} // namespace pdf
