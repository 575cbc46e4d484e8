// Decoding image XObjects and inline images into bitmaps the rendering device paints.
//
// The device asks for an image at the size it covers on the device; it gets a bitmap of that
// size or smaller (never above the image's own size unless a larger soft or stencil mask needs
// it) and scales it while painting. Colour images come back as premultiplied ARGB32 (cairo's
// layout: one native uint32 0xAARRGGBB per pixel); images with /ImageMask true come back as an
// 8-bit alpha mask (255 = paint with the current colour).
//
// Decoded XObjects are kept in a per-document cache (PdfDocumentImageDataStorage) within a
// budget of 300 MiB; a later request at the same or a smaller size is served from it.
// Malformed images give a null result: the image is not drawn.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pdf {

class PdfDocument;
class PdfResources;

class PdfDecodedImage : public PdfReferencedObject {
public:
    enum class Format {
        Argb32Premultiplied, // 4 bytes per pixel, native uint32 0xAARRGGBB (cairo ARGB32)
        Alpha8,              // 1 byte per pixel coverage (cairo A8), for stencil masks
    };

    PdfDecodedImage(Format format, int width, int height);

    Format format() const { return m_format; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Bytes per row, a multiple of 4 (cairo's stride for both formats).
    int stride() const { return m_stride; }
    const uint8_t* data() const { return m_pixels.get(); }
    uint8_t* data() { return m_pixels.get(); }
    uint32_t* row32(int y) { return reinterpret_cast<uint32_t*>(m_pixels.get() + size_t(y) * m_stride); }
    const uint32_t* row32(int y) const {
        return reinterpret_cast<const uint32_t*>(m_pixels.get() + size_t(y) * m_stride);
    }
    uint8_t* row(int y) { return m_pixels.get() + size_t(y) * m_stride; }
    const uint8_t* row(int y) const { return m_pixels.get() + size_t(y) * m_stride; }
    size_t byteSize() const { return size_t(m_stride) * size_t(m_height); }

    // The image's own size in samples (the dictionary's /Width and /Height).
    int naturalWidth() const { return m_naturalWidth; }
    int naturalHeight() const { return m_naturalHeight; }
    // /Interpolate: a hint that the device may smooth when enlarging.
    bool interpolate() const { return m_interpolate; }
    // True when every pixel is opaque (the device may paint it with a cheaper operator).
    bool isOpaque() const { return m_opaque; }

    void setNaturalSize(int w, int h) {
        m_naturalWidth = w;
        m_naturalHeight = h;
    }
    void setInterpolate(bool v) { m_interpolate = v; }
    void setOpaque(bool v) { m_opaque = v; }
    // True when the decoder met parts of the image it cannot decode and left them out (a JBIG2
    // intermediate generic region): the device reports the image as a failed command.
    bool isIncomplete() const { return m_incomplete; }
    void setIncomplete(bool v) { m_incomplete = v; }

private:
    Format m_format;
    int m_width;
    int m_height;
    int m_stride;
    std::unique_ptr<uint8_t[]> m_pixels;
    int m_naturalWidth = 0;
    int m_naturalHeight = 0;
    bool m_interpolate = false;
    bool m_opaque = false;
    bool m_incomplete = false;
};

class PdfImageDecoder {
public:
    // An image XObject. resources resolve a named colour space (may be null); document gives the
    // decoded-image cache (may be null: nothing is cached). requestedWidth/Height are the size the
    // image covers on the device in pixels (<= 0: the image's own size). Null when the image
    // cannot be drawn.
    static Ref<PdfDecodedImage> decodeXObject(const Ref<PdfStream>& image, PdfResources* resources,
                                              PdfDocument* document, int requestedWidth, int requestedHeight);

    // An inline image (BI ... ID data EI): its dictionary, abbreviated or not, and its data.
    static Ref<PdfDecodedImage> decodeInline(const Ref<PdfDictionary>& dictionary, std::string_view data,
                                             PdfResources* resources, int requestedWidth,
                                             int requestedHeight);

    // The whole image at its own size (extraction, text recognition). Not cached.
    static Ref<PdfDecodedImage> decodeFullSize(const Ref<PdfStream>& image, PdfResources* resources);

    // True when the XObject or inline dictionary is a stencil mask (/ImageMask or /IM true).
    static bool isImageMask(const PdfDictionary& dictionary);
};

} // namespace pdf
