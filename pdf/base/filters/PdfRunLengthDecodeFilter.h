// RunLengthDecode (ISO 32000-1 §7.4.5).
#pragma once

#include "pdf/base/filters/PdfFilter.h"

namespace pdf {

// A filter with no state, so each create() builds an equivalent instance. It ignores /DecodeParms.
class PdfRunLengthDecodeFilter : public PdfFilter {
public:
    std::string decode(std::string_view data, const PdfDictionary* params, size_t maxOutput) override;
};

} // namespace pdf
