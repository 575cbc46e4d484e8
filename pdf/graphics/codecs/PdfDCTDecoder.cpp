/*
 * Decodes JPEG (DCT) data through libjpeg from memory, keeping setjmp and longjmp inside small
 * helpers that work on plain-data state. openJpeg reads the header under memory and pixel caps.
 * createScanlineSource picks a DCT scale for the target, starts decompression and returns a source
 * that yields one scanline per call, zero-filling after any error. When that fails, the frame
 * height is rewritten with the dictionary's height and a second attempt is made.
 */
#include "pdf/graphics/codecs/PdfDCTDecoder.h"

#include "pdf/base/PdfException.h"

// libjpeg needs FILE declared before its header.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace pdf {

namespace {

// Memory libjpeg may take for one image (progressive files keep all coefficients).
constexpr long kMaxJpegMemory = 512L << 20;
// Cap on image pixels, checked by openJpeg.
constexpr int64_t kMaxJpegPixels = int64_t(1) << 30;

// pub comes first so cinfo->err can be cast back to the whole struct.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Jumps back to the setjmp of whichever helper is running, which then returns false.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    longjmp(err->jump, 1);
}

void jpegOutputMessage(j_common_ptr) {} // warnings (truncated data) are not printed

// Plain data only: longjmp skips destructors, so nothing with one lives inside a setjmp scope.
struct JpegState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    bool created;
    bool started;
};

// The memset leaves created and started false.
void jpegInit(JpegState* s) {
    std::memset(s, 0, sizeof(*s));
    s->cinfo.err = jpeg_std_error(&s->err.pub);
    s->err.pub.error_exit = jpegErrorExit;
    s->err.pub.output_message = jpegOutputMessage;
}

// Any libjpeg error lands at the setjmp and returns false. created is set right after creation so
// the deleter destroys the object even then.
bool jpegReadHeader(JpegState* s, const unsigned char* data, unsigned long size) {
    if (setjmp(s->err.jump)) return false;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    s->cinfo.mem->max_memory_to_use = kMaxJpegMemory;
    jpeg_mem_src(&s->cinfo, data, size);
    // TRUE requires an image, so a tables-only stream fails.
    if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK) return false;
    return s->cinfo.image_width > 0 && s->cinfo.image_height > 0;
}

// The output colour space follows the component count; any count other than 1, 3 or 4 fails.
// scaleDenominator is 1, 2, 4 or 8.
bool jpegStart(JpegState* s, unsigned int scaleDenominator) {
    if (setjmp(s->err.jump)) return false;
    switch (s->cinfo.num_components) {
    case 1:
        s->cinfo.out_color_space = JCS_GRAYSCALE;
        break;
    case 3:
        s->cinfo.out_color_space = JCS_RGB;
        break;
    case 4:
        s->cinfo.out_color_space = JCS_CMYK;
        break;
    default:
        return false;
    }
    s->cinfo.scale_num = 1;
    s->cinfo.scale_denom = scaleDenominator;
    s->cinfo.dct_method = JDCT_ISLOW;
    if (!jpeg_start_decompress(&s->cinfo)) return false;
    s->started = true;
    return true;
}

// row must hold output_width * output_components bytes.
bool jpegReadRow(JpegState* s, unsigned char* row) {
    if (setjmp(s->err.jump)) return false;
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(&s->cinfo, rows, 1) == 1;
}

// The setjmp keeps an error during destruction from escaping; created is cleared so a second call
// does nothing.
void jpegDestroy(JpegState* s) {
    if (setjmp(s->err.jump)) return;
    if (s->created) jpeg_destroy_decompress(&s->cinfo);
    s->created = false;
}

struct JpegStateDeleter {
    void operator()(JpegState* s) const {
        jpegDestroy(s);
        delete s;
    }
};
using JpegStatePtr = std::unique_ptr<JpegState, JpegStateDeleter>;

// Returns null on a header error or an oversized image, and the deleter still frees the state.
// jpeg_mem_src reads data directly, so data must outlive the state.
JpegStatePtr openJpeg(const std::string& data) {
    JpegStatePtr s(new JpegState);
    jpegInit(s.get());
    if (!jpegReadHeader(s.get(), reinterpret_cast<const unsigned char*>(data.data()), data.size()))
        return nullptr;
    if (int64_t(s->cinfo.image_width) * s->cinfo.image_height > kMaxJpegPixels) return nullptr;
    return s;
}

// The smallest libjpeg scale (1/8, 1/4, 1/2) that still covers the target.
unsigned int scaleFor(const jpeg_decompress_struct& c, int targetWidth, int targetHeight) {
    if (targetWidth <= 0 || targetHeight <= 0) return 1;
    for (unsigned int d : {8u, 4u, 2u}) {
        uint64_t w = (uint64_t(c.image_width) + d - 1) / d, h = (uint64_t(c.image_height) + d - 1) / d;
        if (w >= uint64_t(targetWidth) && h >= uint64_t(targetHeight)) return d;
    }
    return 1;
}

class PdfDCTImageScanlineSource : public IPdfImageScanlineSource {
public:
    // The output size is valid because jpeg_start_decompress has already run.
    PdfDCTImageScanlineSource(std::unique_ptr<std::string> data, JpegStatePtr state)
        : m_data(std::move(data)), m_state(std::move(state)) {
        auto& c = m_state->cinfo;
        m_width = int(c.output_width);
        m_height = int(c.output_height);
        m_components = c.output_components;
    }
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    int componentCount() const override { return m_components; }
    bool hasAlpha() const override { return false; }
    void readRow(uint8_t* row) override {
        size_t n = size_t(m_width) * m_components;
        // An error or a read past the height zero-fills this row, and every later row is
        // zero-filled too.
        if (m_failed || m_row >= m_height || !jpegReadRow(m_state.get(), row)) {
            // A decoding error leaves the rest of the image empty.
            m_failed = true;
            std::memset(row, 0, n);
        }
        ++m_row;
    }

private:
    std::unique_ptr<std::string> m_data; // libjpeg reads from it: its bytes never move
    JpegStatePtr m_state;
    int m_width = 0, m_height = 0, m_components = 0;
    bool m_failed = false;
    int m_row = 0;
};

} // namespace

bool PdfDCTDecoder::readInfo(std::string_view data, PdfDCTInfo& info) {
    std::string copy(data);
    auto s = openJpeg(copy);
    if (!s) return false;
    info.width = int(s->cinfo.image_width);
    info.height = int(s->cinfo.image_height);
    info.components = s->cinfo.num_components;
    info.adobeMarker = s->cinfo.saw_Adobe_marker;
    info.adobeTransform = s->cinfo.saw_Adobe_marker ? s->cinfo.Adobe_transform : -1;
    return true;
}

// Walks the markers and writes height into the first frame header. Throws where a marker's 0xFF is
// expected but absent, and stops at SOS or when the data runs short.
std::string PdfDCTDecoder::patchFrameHeight(std::string_view data, int height) {
    std::string copy(data);
    size_t pos = 0;
    while (pos < copy.size()) {
        if (uint8_t(copy[pos]) != 0xFF) raisePdfException();
        while (pos < copy.size() && uint8_t(copy[pos]) == 0xFF)
            ++pos; // fill bytes
        if (pos >= copy.size()) break;
        uint8_t marker = uint8_t(copy[pos++]);
        // Standalone markers with no length field: SOI, EOI, RST0-7 and TEM.
        if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        if (pos + 2 > copy.size()) break;
        size_t length = (size_t(uint8_t(copy[pos])) << 8) | uint8_t(copy[pos + 1]);
        // Every SOF marker, leaving out C4 (DHT), C8 (JPG) and CC (DAC).
        bool frame = (marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7) ||
                     (marker >= 0xC9 && marker <= 0xCB);
        if (frame) {
            // pos is at the length field: precision follows it, then the two height bytes at pos +
            // 3 and pos + 4.
            if (pos + 5 <= copy.size()) {
                copy[pos + 3] = char((height >> 8) & 0xFF);
                copy[pos + 4] = char(height & 0xFF);
            }
            break;
        }
        if (marker == 0xDA || length < 2) break; // entropy-coded data follows: no frame header before it
        pos += length;
    }
    return copy;
}

PdfScanlineSourcePtr PdfDCTDecoder::createScanlineSource(std::string data, int targetWidth, int targetHeight,
                                                         int dictionaryHeight) {
    // The first attempt uses the data as given; the second runs only after the first failed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            // A frame header with height 0 or a wrong height: decode once more with the image's height.
            if (dictionaryHeight <= 0 || dictionaryHeight > 65535) break;
            try {
                data = patchFrameHeight(data, dictionaryHeight);
            } catch (const PdfException&) {
                break;
            }
        }
        // Each attempt copies into its own buffer, which the returned source then owns.
        auto bytes = std::make_unique<std::string>(data);
        auto state = openJpeg(*bytes);
        if (!state) continue;
        if (!jpegStart(state.get(), scaleFor(state->cinfo, targetWidth, targetHeight))) continue;
        if (state->cinfo.output_width == 0 || state->cinfo.output_height == 0) continue;
        return std::make_unique<PdfDCTImageScanlineSource>(std::move(bytes), std::move(state));
    }
    // Both attempts failed.
    pdfAbort();
}

} // namespace pdf
