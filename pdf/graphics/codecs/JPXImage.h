// JPEG 2000 (JPX) images through OpenJPEG.
#pragma once

#include "pdf/graphics/codecs/PdfImageScanlineSource.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

// The decoder's own error; the image pipeline turns it into the abort signal.
class JPXException : public std::runtime_error {
public:
    JPXException() : std::runtime_error("无效格式") {}
};

// The colour the codestream (or its JP2 container) declares.
enum class JPXColorSpace { Unknown, Gray, RGB, CMYK };

struct JPXInfo {
    int width = 0; // full-resolution image size
    int height = 0;
    int components = 0;      // colour components plus an alpha channel when there is one
    int colorComponents = 0; // without the alpha channel
    bool hasAlphaChannel = false;
    int tilesAcross = 0;
    int tilesDown = 0;
    int resolutions = 0; // decomposition levels + 1
    int precision = 0;   // of the first component
    JPXColorSpace colorSpace = JPXColorSpace::Unknown;
};

class JPXImage {
public:
    // Reads the headers. Throws JPXException when the data is no usable JPEG 2000 stream.
    static JPXInfo readInfo(std::string_view data);

    // A source of rows decoded tile row by tile row, the tiles of a row in parallel; only the
    // current tile row is kept. Each pixel holds colorComponents bytes (sYCC turned into RGB)
    // and, when withAlpha and the stream has an alpha channel (or four components with a
    // three-component colour space), an alpha byte. The image is decoded at the smallest
    // resolution level that still covers the target size. Throws JPXException.
    static PdfScanlineSourcePtr createScanlineSource(std::string data, bool withAlpha, int targetWidth,
                                                     int targetHeight, JPXInfo* infoOut = nullptr);

    // The whole image at full size as interleaved bytes.
    static std::vector<uint8_t> decode(std::string_view data, int& componentCount, int& width, int& height);
};

} // namespace pdf
