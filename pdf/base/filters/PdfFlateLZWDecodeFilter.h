// FlateDecode (zlib) and LZWDecode, each followed by the optional predictor.
#pragma once

#include "pdf/base/filters/PdfFilter.h"

namespace pdf {

class PdfFlateDecodeFilter : public PdfFilter {
public:
    std::string decode(std::string_view data, const PdfDictionary* params, size_t maxOutput) override;
    // Inflates a zlib stream. A bad header gives empty data; truncated or corrupt data gives
    // what was inflated before the damage. At most maxOutput bytes.
    static std::string inflate(std::string_view data, size_t maxOutput);
    // zlib compression (for the writer).
    static std::string encode(std::string_view data, int level = 6);
};

class PdfLZWDecodeFilter : public PdfFilter {
public:
    std::string decode(std::string_view data, const PdfDictionary* params, size_t maxOutput) override;
    // earlyChange 1 widens the code one entry early, as /EarlyChange 1 (the default) asks.
    static std::string decodeLzw(std::string_view data, int earlyChange, size_t maxOutput);
};

} // namespace pdf
