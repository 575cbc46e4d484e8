// JPEG (DCT) images through libjpeg-turbo.
#pragma once

#include "pdf/graphics/codecs/PdfImageScanlineSource.h"

#include <string>
#include <string_view>

namespace pdf {

struct PdfDCTInfo {
    int width = 0;
    int height = 0;
    int components = 0;
    bool adobeMarker = false;
    int adobeTransform = -1;
};

class PdfDCTDecoder {
public:
    // A source of the JPEG's rows with as many components as the file has (1, 3 or 4; YCbCr and
    // YCCK come out as RGB and CMYK). Four-component samples come out as stored, whatever the
    // Adobe APP14 marker says: PDF files that embed inverted (Adobe) CMYK data say so with a
    // /Decode array [1 0 1 0 1 0 1 0], and the pipeline applies it. When the target size is at most half the
    // JPEG's own size the file is decoded at a reduced scale (1/2, 1/4, 1/8) that still covers the target. A
    // frame header whose height cannot be decoded is retried once with the height set to dictionaryHeight.
    // Throws the abort signal when the data is no usable JPEG.
    static PdfScanlineSourcePtr createScanlineSource(std::string data, int targetWidth, int targetHeight,
                                                     int dictionaryHeight);

    // The frame's size and components from the headers; false when they cannot be read.
    static bool readInfo(std::string_view data, PdfDCTInfo& info);

    // A copy of the data with the height of the first start-of-frame marker set to height.
    // Throws PdfException when the markers cannot be walked.
    static std::string patchFrameHeight(std::string_view data, int height);
};

} // namespace pdf
