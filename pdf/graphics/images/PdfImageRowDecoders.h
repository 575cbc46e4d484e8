// Raw samples to bytes: unpacking rows of 1, 2, 4, 8 or 16-bit samples (ISO 32000-1 §8.9.3)
// into one byte per component, with the colour-key alpha byte (§8.9.6.4) when asked.
#pragma once

#include "pdf/graphics/codecs/PdfImageScanlineSource.h"

#include <string>
#include <utility>
#include <vector>

namespace pdf {

// Colour-key ranges, one (min, max) pair per component, at the image's own bit depth.
using PdfColorKey = std::vector<std::pair<int, int>>;

class PdfImageScanlineDecoder {
public:
    PdfImageScanlineDecoder(int width, int componentCount, int bitsPerComponent, PdfColorKey colorKey);
    virtual ~PdfImageScanlineDecoder() = default;

    // Creates the decoder for the bit depth (1, 2, 4: non-byte-aligned; 8, 16: byte-aligned).
    static std::unique_ptr<PdfImageScanlineDecoder> create(int width, int componentCount,
                                                           int bitsPerComponent, PdfColorKey colorKey);

    // Bytes one row of samples occupies in the data (64-bit: widths come from the file).
    uint64_t rowBytes() const { return m_rowBytes; }
    int width() const { return m_width; }
    int componentCount() const { return m_componentCount; }
    bool isColorKeyPresent() const { return !m_colorKey.empty(); }
    // Components per output pixel: the colour components and the colour-key alpha byte.
    int outputComponents() const { return m_componentCount + (isColorKeyPresent() ? 1 : 0); }

    // Unpacks one row; src holds rowBytes() bytes. allSet: the image has no data at all and every
    // sample reads with all bits set.
    virtual void decodeRow(const uint8_t* src, uint8_t* out) const = 0;
    void decodeAllSetRow(uint8_t* out) const;

protected:
    // The alpha byte of a pixel from its raw samples: 0 when every sample lies inside its range.
    uint8_t colorKeyAlpha(const int* samples) const;

    int m_width;
    int m_componentCount;
    int m_bitsPerComponent;
    PdfColorKey m_colorKey;
    uint64_t m_rowBytes = 0;
};

class PdfNonByteAlignedImageScanlineDecoder : public PdfImageScanlineDecoder {
public:
    PdfNonByteAlignedImageScanlineDecoder(int width, int componentCount, int bitsPerComponent,
                                          PdfColorKey colorKey);
    void decodeRow(const uint8_t* src, uint8_t* out) const override;
};

class PdfByteAlignedImageScanlineDecoder : public PdfImageScanlineDecoder {
public:
    PdfByteAlignedImageScanlineDecoder(int width, int componentCount, int bitsPerComponent,
                                       PdfColorKey colorKey);
    void decodeRow(const uint8_t* src, uint8_t* out) const override;
};

// Rows of raw (or filter-decoded) sample bytes. Data shorter than the rows need: rows past the
// end read as samples of 0; an image without any data reads every sample with all bits set.
class PdfCommonImageScanlineSource : public IPdfImageScanlineSource {
public:
    PdfCommonImageScanlineSource(std::string data, int height,
                                 std::unique_ptr<PdfImageScanlineDecoder> decoder);
    int width() const override { return m_decoder->width(); }
    int height() const override { return m_height; }
    int componentCount() const override { return m_decoder->outputComponents(); }
    bool hasAlpha() const override { return m_decoder->isColorKeyPresent(); }
    void readRow(uint8_t* row) override;
    void reset() { m_offset = 0; }

private:
    std::string m_data;
    int m_height;
    std::unique_ptr<PdfImageScanlineDecoder> m_decoder;
    uint64_t m_offset = 0;
    std::vector<uint8_t> m_padded;
};

} // namespace pdf
