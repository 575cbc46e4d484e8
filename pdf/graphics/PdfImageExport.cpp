/*
 * Wraps the image decoder, the JPEG 2000 reader and the PNG writer for tools. writeImagePng
 * decodes an image at full size and passes its pixel buffer and stride to writePng, expanding a
 * one-byte stencil mask into four-byte pixels first.
 */
#include "pdf/graphics/PdfImageExport.h"

#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/graphics/codecs/JPXImage.h"
#include "pdf/graphics/images/PdfImageDecoder.h"
#include "pdf/graphics/platform/PdfPngWriter.h"

#include <cstring>
#include <exception>
#include <vector>

namespace pdf {

bool writeBitmapPng(const std::string& path, const PdfBitmap& bitmap) {
    return writePng(path, bitmap.pixels.data(), bitmap.width, bitmap.height, bitmap.stride);
}

bool isImageMask(const PdfDictionary& image) {
    return PdfImageDecoder::isImageMask(image);
}

bool jpxCodestreamInfo(std::string_view data, int& colorComponents, int& precision) {
    // readInfo signals unreadable data by throwing; the outputs are assigned only after it
    // succeeds.
    try {
        JPXInfo info = JPXImage::readInfo(data);
        colorComponents = info.colorComponents;
        precision = info.precision;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

PdfImageWriteResult writeImagePng(const std::string& path, const Ref<PdfStream>& image,
                                  PdfResources* resources, bool isInline) {
    auto decoded =
        isInline ? PdfImageDecoder::decodeInline(image->dictionaryRef(), image->rawData(), resources, 0, 0)
                 : PdfImageDecoder::decodeFullSize(image, resources);
    if (!decoded) return PdfImageWriteResult::Undecodable;
    std::vector<uint8_t> argb;
    const uint8_t* pixels = decoded->data();
    int stride = decoded->stride();
    // Each mask byte goes to the top byte of a 32-bit pixel whose colour bytes are zero, e.g. 0xFF
    // gives 0xFF000000, opaque black, and 0 gives a fully transparent pixel.
    if (decoded->format() == PdfDecodedImage::Format::Alpha8) {
        // A stencil mask is written as black where it paints.
        stride = decoded->width() * 4;
        argb.resize(size_t(stride) * decoded->height());
        for (int y = 0; y < decoded->height(); ++y)
            for (int x = 0; x < decoded->width(); ++x) {
                uint32_t a = decoded->row(y)[x];
                uint32_t v = a << 24;
                std::memcpy(&argb[size_t(y) * stride + size_t(x) * 4], &v, 4);
            }
        pixels = argb.data();
    }
    // The stride is the decoder's own for colour images and width × 4 for converted masks.
    if (!writePng(path, pixels, decoded->width(), decoded->height(), stride))
        return PdfImageWriteResult::Unwritable;
    return PdfImageWriteResult::Written;
}

} // namespace pdf
