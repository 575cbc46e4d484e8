// The graphics state of ISO 32000-1 §8.4 with the text state of §9.3, as the interpreter keeps it.
#pragma once

#include "pdf/base/PdfObjects.h"
#include "pdf/fonts/PdfFont.h"
#include "pdf/graphics/content/PdfRenderColorSpace.h"
#include "pdf/graphics/device/PdfDeviceTypes.h"

#include <memory>
#include <vector>

namespace pdf {

// An ExtGState /SMask dictionary: the group that makes the mask and how its values are read.
struct PdfSoftMaskSpec {
    bool luminosity = true;
    Ref<PdfStream> group;
    int32_t groupNumber = kUndefined;
    std::vector<double> backdrop; // /BC in the group's colour space
    Ref<PdfBase> transfer;        // /TR: a function, or null for the identity
};

struct PdfGraphicsState {
    PdfMatrix ctm;

    std::shared_ptr<const PdfRenderColorSpace> fillSpace = PdfRenderColorSpace::deviceGray();
    std::shared_ptr<const PdfRenderColorSpace> strokeSpace = PdfRenderColorSpace::deviceGray();
    std::vector<double> fillColor{0.0};
    std::vector<double> strokeColor{0.0};
    Ref<PdfBase> fillPattern, strokePattern;
    int32_t fillPatternNumber = kUndefined, strokePatternNumber = kUndefined;

    double lineWidth = 1;
    int lineCap = 0;
    int lineJoin = 0;
    double miterLimit = 10;
    std::vector<double> dash;
    double dashPhase = 0;
    double flatness = 1;
    bool strokeAdjust = false;

    double fillAlpha = 1;
    double strokeAlpha = 1;
    PdfBlendMode blendMode = PdfBlendMode::Normal;
    std::shared_ptr<const PdfSoftMaskSpec> softMask; // null: none
    PdfMatrix softMaskMatrix;                        // the CTM when the mask was set

    // Text state.
    double charSpacing = 0;
    double wordSpacing = 0;
    double horizontalScaling = 100;
    double leading = 0;
    double fontSize = 0;
    double rise = 0;
    int renderMode = 0;
    Ref<PdfFont> font;
};

} // namespace pdf
