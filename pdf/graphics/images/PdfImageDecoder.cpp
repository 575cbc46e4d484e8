/*
 * Allocates decoded bitmaps and implements the three decode entry points. Each entry point builds
 * a PdfDocumentImage, chooses a size with normalizeParameters or the image's full size, and runs
 * createImageData through decodeGuarded. decodeGuarded turns abort, PDF and allocation exceptions
 * into a null result. Only decodeXObject uses the document's cache, and only when a document is
 * given and the stream has an object number.
 */
#include "pdf/graphics/images/PdfImageDecoder.h"

#include "pdf/base/PdfException.h"
#include "pdf/graphics/images/PdfDocumentImage.h"
#include "pdf/graphics/images/PdfImageCache.h"
#include "pdf/model/PdfDocument.h"

#include <cstring>
#include <new>

namespace pdf {

PdfDecodedImage::PdfDecodedImage(Format format, int width, int height)
    : m_format(format), m_width(width), m_height(height) {
    // The pixel limit of 2^28 keeps an ARGB32 buffer within 1 GiB and keeps width * 4 within int
    // range.
    if (width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 28)) pdfAbort();
    int bpp = format == Format::Alpha8 ? 1 : 4;
    // Rounds each row up to a multiple of 4 bytes. For example, an Alpha8 width of 5 gives a
    // stride of 8, and an ARGB32 width of 5 gives 20.
    m_stride = (width * bpp + 3) & ~3;
    m_pixels.reset(new uint8_t[size_t(m_stride) * height]);
    // Zeroed pixels are transparent in both formats.
    std::memset(m_pixels.get(), 0, size_t(m_stride) * height);
}

namespace {
// Only these three exception types become null here; any other exception reaches the caller.
Ref<PdfDecodedImage> decodeGuarded(PdfDocumentImage& image, const PdfImageParameters& p) {
    try {
        return image.createImageData(p);
    } catch (const PdfAbortException&) {
    } catch (const PdfException&) {
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}
} // namespace

bool PdfImageDecoder::isImageMask(const PdfDictionary& d) {
    auto v = d.get("ImageMask");
    // The abbreviated inline key is consulted only when ImageMask is absent, and a non-boolean
    // value counts as false.
    if (!v) v = d.get("IM");
    return v && v->asBoolean() && v->asBoolean()->value();
}

Ref<PdfDecodedImage> PdfImageDecoder::decodeXObject(const Ref<PdfStream>& stream, PdfResources* resources,
                                                    PdfDocument* document, int requestedWidth,
                                                    int requestedHeight) {
    std::unique_ptr<PdfDocumentImage> image;
    try {
        image = PdfDocumentImage::fromStream(stream, resources);
    } catch (const std::exception&) {
        return nullptr;
    }
    auto p = image->normalizeParameters(requestedWidth, requestedHeight);
    // Without a document or an object number there is no cache key, so the image is decoded on
    // every call.
    if (!document || stream->number() == kUndefined) return decodeGuarded(*image, p);
    auto& cache = document->store<PdfDocumentImageDataStorage>().cache();
    // The cache is queried at the normalized size, not the requested one. The lambda captures
    // image by reference, which holds because get runs make before returning.
    return cache.get(stream->number(), p.width, p.height, [&] { return decodeGuarded(*image, p); });
}

Ref<PdfDecodedImage> PdfImageDecoder::decodeInline(const Ref<PdfDictionary>& dictionary,
                                                   std::string_view data, PdfResources* resources,
                                                   int requestedWidth, int requestedHeight) {
    try {
        auto image = PdfDocumentImage::fromInline(dictionary, data, resources);
        // Inline images are never cached and are decoded on every call.
        return decodeGuarded(*image, image->normalizeParameters(requestedWidth, requestedHeight));
    } catch (const std::exception&) {
        return nullptr;
    }
}

Ref<PdfDecodedImage> PdfImageDecoder::decodeFullSize(const Ref<PdfStream>& stream, PdfResources* resources) {
    try {
        auto image = PdfDocumentImage::fromStream(stream, resources);
        PdfImageParameters p;
        p.isNull = false;
        p.width = image->width();
        p.height = image->height();
        // Only an image above kMaxOutputPixels goes through normalizeParameters, with its own size
        // as the request. For example, 10000x10000 is 10^8 pixels, which exceeds 2^26.
        if (int64_t(p.width) * p.height > kMaxOutputPixels) p = image->normalizeParameters(p.width, p.height);
        return decodeGuarded(*image, p);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace pdf
