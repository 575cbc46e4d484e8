// Filters whose data is passed on unchanged here: the image codecs, which the image layer
// decodes, and the Crypt filter, whose work the security handler has already done.
#pragma once

#include "pdf/base/filters/PdfFilter.h"

namespace pdf {

class PdfUnknownStreamFilter : public PdfFilter {
public:
    explicit PdfUnknownStreamFilter(bool image = false) : m_image(image) {}
    std::string decode(std::string_view data, const PdfDictionary* params, size_t maxOutput) override;
    bool isImageFilter() const override { return m_image; }

private:
    bool m_image;
};

class PdfDCTDecodeFilter : public PdfUnknownStreamFilter {
public:
    PdfDCTDecodeFilter() : PdfUnknownStreamFilter(true) {}
};

class PdfJPXDecodeFilter : public PdfUnknownStreamFilter {
public:
    PdfJPXDecodeFilter() : PdfUnknownStreamFilter(true) {}
};

class PdfJBIG2DecodeFilter : public PdfUnknownStreamFilter {
public:
    PdfJBIG2DecodeFilter() : PdfUnknownStreamFilter(true) {}
};

} // namespace pdf
