// ASCIIHexDecode, ASCII85Decode and RunLengthDecode (ISO 32000-1 §7.4.2, §7.4.3, §7.4.5).
#pragma once

#include "pdf/base/filters/PdfFilter.h"

namespace pdf {

class PdfAsciiHexFilter : public PdfFilter {
public:
    // Whitespace is skipped; ">" ends the data (an odd last digit counts as digit * 16); any
    // other byte ends decoding with what was produced.
    std::string decode(std::string_view data, const PdfDictionary* params, size_t maxOutput) override;
};

class PdfAscii85Filter : public PdfFilter {
public:
    // "~" must be followed by ">" with only whitespace between; anything else aborts.
    std::string decode(std::string_view data, const PdfDictionary* params, size_t maxOutput) override;
};

class PdfRunLengthFilter : public PdfFilter {
public:
    std::string decode(std::string_view data, const PdfDictionary* params, size_t maxOutput) override;
};

// Passes data on unchanged: image codecs (DCT, JPX, JBIG2) that the image layer decodes, and
// the Crypt filter, whose work the security handler has already done.
class PdfPassThroughFilter : public PdfFilter {
public:
    explicit PdfPassThroughFilter(bool image) : m_image(image) {}
    std::string decode(std::string_view data, const PdfDictionary* params, size_t maxOutput) override;
    bool isImageFilter() const override { return m_image; }

private:
    bool m_image;
};

} // namespace pdf
