// The colour spaces as the interpreter uses them: component count, initial colour, conversion of
// components to RGB, and whether the space paints with a pattern.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <memory>
#include <string>
#include <vector>

namespace pdf {

class PdfResources;

class PdfRenderColorSpace {
public:
    virtual ~PdfRenderColorSpace() = default;
    // A space from a name or array (a name may name a resource) through the colour layer; null
    // when it cannot be made.
    static std::shared_ptr<const PdfRenderColorSpace> create(const Ref<PdfBase>& value,
                                                             const PdfResources* resources, int depth = 0);
    static std::shared_ptr<const PdfRenderColorSpace> deviceGray();
    static std::shared_ptr<const PdfRenderColorSpace> deviceRgb();
    static std::shared_ptr<const PdfRenderColorSpace> deviceCmyk();

    virtual int componentCount() const = 0;
    virtual std::vector<double> initialColor() const { return std::vector<double>(componentCount(), 0.0); }
    // rgb in 0..1; components beyond the count are ignored, missing ones read as 0.
    virtual void toRgb(const double* components, size_t count, double rgb[3]) const = 0;
    virtual bool isPattern() const { return false; }
    // The space of an uncoloured pattern's colour (null for none).
    virtual std::shared_ptr<const PdfRenderColorSpace> underlying() const { return nullptr; }
};

} // namespace pdf
