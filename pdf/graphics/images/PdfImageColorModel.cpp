/*
 * Adapts a colour space object to the PdfImageColorModel interface. One hidden class forwards the
 * component count, default decode, row conversion and name to the space, and records whether the
 * space paints as plain gray or RGB. The factory functions build this wrapper either for the three
 * device spaces or for a dictionary value; create rejects unusable spaces before wrapping.
 */
#include "pdf/graphics/images/PdfImageColorModel.h"

#include "pdf/base/PdfException.h"
#include "pdf/graphics/color/PdfColorSpace.h"

#include <vector>

namespace pdf {

namespace {

// The pipeline's view of a colour space of the colour layer.
class ColorSpaceModel : public PdfImageColorModel {
public:
    explicit ColorSpaceModel(Ref<PdfColorSpace> space) : m_space(std::move(space)) {
        // DeviceGray and DeviceRGB, directly or as the alternate of an ICC profile that is not
        // interpreted, need no conversion.
        auto family = m_space->kind();
        // An ICC space that has a base is classified by that base, so an ICCBased space based on
        // DeviceRGB counts as Rgb. Every other family stays Other.
        if (family == PdfColorFamily::ICCBased && m_space->base()) family = m_space->base()->kind();
        if (family == PdfColorFamily::DeviceGray) m_kind = Kind::Gray;
        if (family == PdfColorFamily::DeviceRGB) m_kind = Kind::Rgb;
    }
    int componentCount() const override { return m_space->componentCount(); }
    Kind kind() const override { return m_kind; }
    std::vector<double> defaultDecode(int bitsPerComponent) const override {
        // The space writes a (min, max) pair per component, so a three-component space fills six
        // floats. These are then widened to double.
        std::vector<float> d(size_t(componentCount()) * 2);
        m_space->defaultDecode(bitsPerComponent, d.data());
        return std::vector<double>(d.begin(), d.end());
    }
    void convertRow(const float* components, int n, uint8_t* rgbOut) const override {
        m_space->convertRow(components, n, rgbOut);
    }
    std::string name() const override { return std::string(m_space->family()); }

private:
    Ref<PdfColorSpace> m_space;
    Kind m_kind = Kind::Other;
};

} // namespace

// This fallback ignores the bit depth and gives [0 1] per component, for example [0 1 0 1 0 1] for
// three components.
std::vector<double> PdfImageColorModel::defaultDecode(int) const {
    std::vector<double> d;
    for (int i = 0; i < componentCount(); ++i) {
        d.push_back(0);
        d.push_back(1);
    }
    return d;
}

std::unique_ptr<PdfImageColorModel> PdfImageColorModel::deviceGray() {
    return std::make_unique<ColorSpaceModel>(PdfColorSpace::deviceGray());
}
std::unique_ptr<PdfImageColorModel> PdfImageColorModel::deviceRgb() {
    return std::make_unique<ColorSpaceModel>(PdfColorSpace::deviceRGB());
}
std::unique_ptr<PdfImageColorModel> PdfImageColorModel::deviceCmyk() {
    return std::make_unique<ColorSpaceModel>(PdfColorSpace::deviceCMYK());
}

std::unique_ptr<PdfImageColorModel> PdfImageColorModel::create(const Ref<PdfBase>& value,
                                                               PdfResources* resources, int depth) {
    // depth is passed through to PdfColorSpace::create unchanged.
    auto space = PdfColorSpace::create(value, resources, depth);
    // Images cannot be painted in a pattern space (ISO 32000-1 §8.9.5.1).
    if (!space || space->isPattern() || space->componentCount() < 1 || space->componentCount() > 32)
        pdfAbort();
    // Reached only for a space that exists, is not a pattern space and has between 1 and 32
    // components.
    return std::make_unique<ColorSpaceModel>(std::move(space));
}

} // namespace pdf
