/*
 * Turns packed sample bytes into rows of one byte per component, followed by a colour-key alpha
 * byte when a key is present. create picks the decoder class by bit depth. The base holds the
 * geometry, the row size in bytes and the key, and derives the alpha from raw samples at the
 * image's own bit depth. PdfCommonImageScanlineSource advances through its data by rowBytes() per
 * readRow call, hands each row to the decoder, and fills in rows when the data is short or absent.
 */
#include "pdf/graphics/images/PdfImageRowDecoders.h"

#include "pdf/base/PdfException.h"

#include <algorithm>
#include <cstring>

namespace pdf {

PdfImageScanlineDecoder::PdfImageScanlineDecoder(int width, int componentCount, int bitsPerComponent,
                                                 PdfColorKey colorKey)
    : m_width(width), m_componentCount(componentCount), m_bitsPerComponent(bitsPerComponent),
      m_colorKey(std::move(colorKey)) {
    if (width <= 0 || componentCount <= 0) pdfAbort();
    // A key whose range count differs from the component count is dropped, and the image then
    // decodes without alpha.
    if (!m_colorKey.empty() && int(m_colorKey.size()) != componentCount) m_colorKey.clear();
    uint64_t bits = uint64_t(width) * uint64_t(componentCount) * uint64_t(bitsPerComponent);
    // The bit count is rounded up to whole bytes: width 5, 3 components at 2 bits gives 30 bits,
    // so 4 bytes.
    m_rowBytes = (bits + 7) / 8;
}

std::unique_ptr<PdfImageScanlineDecoder>
PdfImageScanlineDecoder::create(int width, int componentCount, int bitsPerComponent, PdfColorKey colorKey) {
    switch (bitsPerComponent) {
    case 1:
    case 2:
    case 4:
        return std::make_unique<PdfNonByteAlignedImageScanlineDecoder>(width, componentCount,
                                                                       bitsPerComponent, std::move(colorKey));
    case 8:
    case 16:
        return std::make_unique<PdfByteAlignedImageScanlineDecoder>(width, componentCount, bitsPerComponent,
                                                                    std::move(colorKey));
    default:
        // Any depth other than 1, 2, 4, 8 or 16 aborts.
        pdfAbort();
    }
}

// Returns 0 (transparent) only when every component lies inside its inclusive range; one component
// outside makes the pixel opaque.
uint8_t PdfImageScanlineDecoder::colorKeyAlpha(const int* samples) const {
    for (int c = 0; c < m_componentCount; ++c)
        if (samples[c] < m_colorKey[c].first || samples[c] > m_colorKey[c].second) return 255;
    return 0;
}

// Every sample takes its maximum raw value (65535 at 16 bits) and writes 255. The key is tested
// against those maxima only when there are at most 32 components, the size of the samples array.
void PdfImageScanlineDecoder::decodeAllSetRow(uint8_t* out) const {
    int full = (1 << m_bitsPerComponent) - 1;
    int samples[32];
    for (int c = 0; c < m_componentCount && c < 32; ++c)
        samples[c] = full;
    uint8_t alpha = isColorKeyPresent() && m_componentCount <= 32 ? colorKeyAlpha(samples) : 255;
    int n = outputComponents();
    for (int x = 0; x < m_width; ++x) {
        std::memset(out + size_t(x) * n, 255, m_componentCount);
        if (isColorKeyPresent()) out[size_t(x) * n + m_componentCount] = alpha;
    }
}

PdfNonByteAlignedImageScanlineDecoder::PdfNonByteAlignedImageScanlineDecoder(int width, int componentCount,
                                                                             int bitsPerComponent,
                                                                             PdfColorKey colorKey)
    : PdfImageScanlineDecoder(width, componentCount, bitsPerComponent, std::move(colorKey)) {}

// Because 1, 2 and 4 divide 8, no sample crosses a byte. A sample at bit offset b sits 8 - bpc -
// (b & 7) bits from the byte's low end; at 2 bits and offset 6 that is 0, the lowest two bits.
// Scaling maps the maximum to 255, for example 15 * 17 at 4 bits.
void PdfNonByteAlignedImageScanlineDecoder::decodeRow(const uint8_t* src, uint8_t* out) const {
    const int bpc = m_bitsPerComponent;
    const int mask = (1 << bpc) - 1;
    const int scale = 255 / mask; // 255, 85 or 17
    const int nc = m_componentCount;
    if (!isColorKeyPresent()) {
        size_t count = size_t(m_width) * nc;
        if (bpc == 1) {
            for (size_t i = 0; i < count; ++i)
                out[i] = (src[i >> 3] >> (7 - (i & 7))) & 1 ? 255 : 0;
        } else {
            uint64_t bit = 0;
            for (size_t i = 0; i < count; ++i, bit += bpc) {
                int v = (src[bit >> 3] >> (8 - bpc - (bit & 7))) & mask;
                out[i] = uint8_t(v * scale);
            }
        }
        return;
    }
    // With a key, each output pixel takes nc + 1 bytes. The key compares the raw value, while the
    // output holds the scaled one.
    int samples[32];
    uint64_t bit = 0;
    for (int x = 0; x < m_width; ++x) {
        uint8_t* px = out + size_t(x) * (nc + 1);
        for (int c = 0; c < nc; ++c, bit += bpc) {
            int v = (src[bit >> 3] >> (8 - bpc - (bit & 7))) & mask;
            if (c < 32) samples[c] = v;
            px[c] = uint8_t(v * scale);
        }
        // With more than 32 components the key is not tested and the pixel stays opaque.
        px[nc] = nc <= 32 ? colorKeyAlpha(samples) : 255;
    }
}

PdfByteAlignedImageScanlineDecoder::PdfByteAlignedImageScanlineDecoder(int width, int componentCount,
                                                                       int bitsPerComponent,
                                                                       PdfColorKey colorKey)
    : PdfImageScanlineDecoder(width, componentCount, bitsPerComponent, std::move(colorKey)) {}

// At 16 bits the output keeps the high byte, but the key compares the whole big-endian value. For
// example, bytes 0x01 0x02 store 1 and test 258.
void PdfByteAlignedImageScanlineDecoder::decodeRow(const uint8_t* src, uint8_t* out) const {
    const int nc = m_componentCount;
    const int step = m_bitsPerComponent == 16 ? 2 : 1;
    if (!isColorKeyPresent()) {
        size_t count = size_t(m_width) * nc;
        if (step == 1)
            std::memcpy(out, src, count);
        else
            for (size_t i = 0; i < count; ++i)
                out[i] = src[i * 2]; // the high byte of each sample
        return;
    }
    int samples[32];
    for (int x = 0; x < m_width; ++x) {
        uint8_t* px = out + size_t(x) * (nc + 1);
        const uint8_t* s = src + size_t(x) * nc * step;
        for (int c = 0; c < nc; ++c) {
            int v = step == 2 ? (s[c * 2] << 8) | s[c * 2 + 1] : s[c];
            if (c < 32) samples[c] = v;
            px[c] = s[c * step];
        }
        px[nc] = nc <= 32 ? colorKeyAlpha(samples) : 255;
    }
}

PdfCommonImageScanlineSource::PdfCommonImageScanlineSource(std::string data, int height,
                                                           std::unique_ptr<PdfImageScanlineDecoder> decoder)
    : m_data(std::move(data)), m_height(height), m_decoder(std::move(decoder)) {
    if (m_height <= 0) pdfAbort();
}

// With rowBytes 4 and 10 data bytes, rows 0 and 1 decode directly, row 2 gets 2 data bytes and 2
// zeros, and row 3 onward is all zeros.
void PdfCommonImageScanlineSource::readRow(uint8_t* row) {
    if (m_data.empty()) {
        m_decoder->decodeAllSetRow(row);
        return;
    }
    const uint64_t need = m_decoder->rowBytes();
    const auto* base = reinterpret_cast<const uint8_t*>(m_data.data());
    if (m_offset + need <= m_data.size()) {
        m_decoder->decodeRow(base + m_offset, row);
    } else {
        // A short last row is padded with zero bytes; rows past the end are all zero samples.
        m_padded.assign(need, 0);
        if (m_offset < m_data.size()) std::memcpy(m_padded.data(), base + m_offset, m_data.size() - m_offset);
        m_decoder->decodeRow(m_padded.data(), row);
    }
    // The offset keeps advancing past the end, so later rows stay in the zero branch until reset()
    // rewinds it.
    m_offset += need;
}

} // namespace pdf
