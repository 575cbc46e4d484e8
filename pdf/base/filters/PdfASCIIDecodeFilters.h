// ASCIIHexDecode and ASCII85Decode (ISO 32000-1 §7.4.2, §7.4.3).
#pragma once

#include "pdf/base/filters/PdfFilter.h"

namespace pdf {

class PdfASCIIHexDecodeFilter : public PdfFilter {
public:
    // Whitespace is skipped; ">" ends the data (an odd last digit counts as digit * 16); any
    // other byte ends decoding with what was produced.
    std::string decode(std::string_view data, const PdfDictionary* params, size_t maxOutput) override;
};

class PdfASCII85DecodeFilter : public PdfFilter {
public:
    // "~" must be followed by ">" with only whitespace between; anything else aborts.
    std::string decode(std::string_view data, const PdfDictionary* params, size_t maxOutput) override;
};

} // namespace pdf
