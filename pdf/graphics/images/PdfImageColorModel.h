// How the image pipeline turns decoded component values into RGB: the colour space of an image
// as the pipeline sees it. Values handed to convertRow are in the space's own ranges (after the
// decode array): 0..1 for device spaces, indices for Indexed, L*a*b* for Lab.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <memory>
#include <string>
#include <vector>

namespace pdf {

class PdfResources;

class PdfImageColorModel {
public:
    enum class Kind { Gray, Rgb, Other };
    virtual ~PdfImageColorModel() = default;

    virtual int componentCount() const = 0;
    // DeviceGray and DeviceRGB (and spaces drawn exactly like them) need no conversion.
    virtual Kind kind() const { return Kind::Other; }
    // The decode array used when the image has none (ISO 32000-1 §8.9.5.2, Table 90).
    virtual std::vector<double> defaultDecode(int bitsPerComponent) const;
    // n pixels of componentCount() floats each to n RGB triples.
    virtual void convertRow(const float* components, int n, uint8_t* rgbOut) const = 0;
    virtual std::string name() const = 0;

    // The colour space of an image dictionary's /ColorSpace value (a name, possibly one of the
    // resources' /ColorSpace entries, or an array). Throws the abort signal when it cannot be used
    // for an image (Pattern, unknown names).
    static std::unique_ptr<PdfImageColorModel> create(const Ref<PdfBase>& value, PdfResources* resources,
                                                      int depth = 0);
    static std::unique_ptr<PdfImageColorModel> deviceGray();
    static std::unique_ptr<PdfImageColorModel> deviceRgb();
    static std::unique_ptr<PdfImageColorModel> deviceCmyk();
};

} // namespace pdf
