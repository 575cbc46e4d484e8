// The stages between the decoded samples and the final bitmap: the decode array with the colour
// conversion, the colour key of codec rows, and the composition into ARGB32 or A8.
#pragma once

#include "pdf/graphics/codecs/PdfImageScanlineSource.h"
#include "pdf/graphics/images/PdfImageColorModel.h"
#include "pdf/graphics/images/PdfImageDecoder.h"
#include "pdf/graphics/images/PdfImageRowDecoders.h"

#include <array>
#include <optional>
#include <vector>

namespace pdf {

// Applies the decode array (ISO 32000-1 §8.9.5.2) and converts through the colour model.
// Output: 1 byte per pixel (gray) when the model is DeviceGray, when there is no model (a
// stencil mask: the decoded value 0..1 as a byte) or when singleChannel is asked (the luminance);
// 3 bytes (RGB) otherwise. An alpha byte of the source follows unchanged.
class PdfDecodeImageScanlineSource : public PdfImageScanlineSourceDecorator {
public:
    PdfDecodeImageScanlineSource(PdfScanlineSourcePtr source, const PdfImageColorModel* model,
                                 std::vector<double> decode, bool singleChannel);
    int componentCount() const override { return m_outComponents + (hasAlpha() ? 1 : 0); }
    void readRow(uint8_t* row) override;

private:
    enum class Mode { ByteLut, Palette, Float };
    const PdfImageColorModel* m_model;
    int m_inComponents;  // colour components of the source
    int m_outComponents; // 1 or 3
    bool m_luminance;    // single channel out of an RGB conversion
    Mode m_mode;
    std::vector<std::array<uint8_t, 256>> m_byteLut; // per component
    std::vector<std::array<float, 256>> m_floatLut;  // per component
    std::vector<uint8_t> m_palette;                  // 256 x 3 for one-component models
    std::vector<float> m_floats;
    std::vector<uint8_t> m_rgb;
};

// Appends the colour-key alpha byte to codec rows (8-bit samples).
class PdfColorKeyImageScanlineSource : public PdfImageScanlineSourceDecorator {
public:
    PdfColorKeyImageScanlineSource(PdfScanlineSourcePtr source, PdfColorKey key);
    int componentCount() const override { return m_source->componentCount() + 1; }
    bool hasAlpha() const override { return true; }
    void readRow(uint8_t* row) override;

private:
    PdfColorKey m_key;
};

// The final bitmap from colour rows (1 or 3 bytes, maybe an alpha byte) and, optionally, mask
// rows of one byte (the alpha). matte: the soft mask's matte colour in RGB 0..1.
Ref<PdfDecodedImage> composeImage(IPdfImageScanlineSource& color, IPdfImageScanlineSource* mask,
                                  const std::optional<std::array<float, 3>>& matte);

// An A8 bitmap from rows of one byte; invert: the byte is the decoded sample (coverage = 255 - b).
Ref<PdfDecodedImage> composeMask(IPdfImageScanlineSource& source, bool invert);

} // namespace pdf
