// One image (XObject or inline) on the decoding side: its dictionary read once, its samples
// decoded to rows (raw, DCT, JPX or JBIG2), converted to RGB or gray, resized, and combined with
// its colour key, stencil mask or soft mask into the bitmap the device paints.
#pragma once

#include "pdf/base/PdfObjects.h"
#include "pdf/graphics/codecs/PdfImageScanlineSource.h"
#include "pdf/graphics/images/PdfImageColorModel.h"
#include "pdf/graphics/images/PdfImageDecoder.h"
#include "pdf/graphics/images/PdfImageRowDecoders.h"

#include <memory>
#include <string>
#include <vector>

namespace pdf {

class PdfResources;

// The size an image is decoded at.
struct PdfImageParameters {
    bool isNull = true;
    bool shouldInterpolate = false;
    int width = 0;
    int height = 0;
    bool scalable = false; // the image may be decoded below its own size
};

// Images of at most this many pixels are decoded at their own size and scaled while drawing.
inline constexpr int64_t kSmallImagePixels = 90000;
// The largest bitmap one decode produces (256 MiB of ARGB32); larger requests get a smaller
// bitmap that the device enlarges.
inline constexpr int64_t kMaxOutputPixels = int64_t(1) << 26;
// Raw samples of more pixels than this are not decoded at all (a hostile size would keep the
// resamplers busy for minutes).
inline constexpr int64_t kMaxSourcePixels = int64_t(1) << 30;

class PdfDocumentImage {
public:
    // readMasks false: /SMask and /Mask are ignored (the image is itself a mask, whose own masks
    // do not count; a mask that names itself or its image cannot recurse).
    static std::unique_ptr<PdfDocumentImage> fromStream(const Ref<PdfStream>& stream, PdfResources* resources,
                                                        bool readMasks = true);
    static std::unique_ptr<PdfDocumentImage> fromInline(const Ref<PdfDictionary>& dictionary,
                                                        std::string_view data, PdfResources* resources);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bitsPerComponent() const { return m_bitsPerComponent; }
    bool isImageMask() const { return m_imageMask; }
    bool shouldInterpolate() const { return m_interpolate; }
    int smaskInData() const { return m_smaskInData; }
    const PdfDictionary& dictionary() const { return *m_dictionary; }
    PdfImageColorModel* colorModel() const { return m_colorModel.get(); }
    const std::vector<double>& decodeArray() const { return m_decode; }
    const std::vector<double>& matte() const { return m_matte; }
    const PdfColorKey& colorKey() const { return m_colorKey; }
    PdfDocumentImage* softMask() const { return m_softMask.get(); }
    PdfDocumentImage* stencilMask() const { return m_stencilMask.get(); }
    // The filter names of the chain, as written.
    std::vector<std::string> filterNames() const;

    // The size to decode at for a request of the device size (NormalizeParameters).
    PdfImageParameters normalizeParameters(int requestedWidth, int requestedHeight) const;
    // The bitmap at the parameters' size (CreateImageData); null when nothing can be drawn.
    Ref<PdfDecodedImage> createImageData(const PdfImageParameters& parameters);
    // Rows at the parameters' size: 1 (gray) or 3 (RGB) colour bytes per pixel, plus the colour-key
    // or embedded alpha byte when the image has one (DecodeScanlines followed by the colour stage).
    // For a stencil mask and for soft-mask use: one byte per pixel (the decoded sample, 255 = 1.0).
    PdfScanlineSourcePtr decodeScanlines(const PdfImageParameters& parameters, bool singleChannel = false);

private:
    PdfDocumentImage() = default;
    void readDictionary(PdfResources* resources, bool readMasks);
    // The samples before colour conversion, with their component count and colour model.
    PdfScanlineSourcePtr decodeSamples(int targetWidth, int targetHeight, bool singleChannel,
                                       std::unique_ptr<PdfImageColorModel>& codecModel, bool& embeddedAlpha);
    std::string encodedData() const;

    Ref<PdfDictionary> m_dictionary;
    Ref<PdfStream> m_stream; // null for an inline image
    std::string m_inlineData;
    int m_width = 0;
    int m_height = 0;
    int m_bitsPerComponent = 0; // 0 when absent or invalid
    bool m_imageMask = false;
    bool m_interpolate = false;
    bool m_incomplete = false; // the codec left parts out
    int m_smaskInData = 0;
    std::unique_ptr<PdfImageColorModel> m_colorModel; // null without /ColorSpace
    std::vector<double> m_decode;                     // empty: the default
    std::vector<double> m_matte;
    PdfColorKey m_colorKey;
    std::unique_ptr<PdfDocumentImage> m_softMask;
    std::unique_ptr<PdfDocumentImage> m_stencilMask; // a usable /Mask stream (1 bit, one component)
};

} // namespace pdf
