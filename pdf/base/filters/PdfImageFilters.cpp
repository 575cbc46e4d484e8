/*
 * Copies the input through unchanged, cut to maxOutput, for filters decoded elsewhere or already
 * applied.
 */
#include "pdf/base/filters/PdfImageFilters.h"

#include <algorithm>

namespace pdf {

std::string PdfUnknownStreamFilter::decode(std::string_view data, const PdfDictionary*, size_t maxOutput) {
    return std::string(data.substr(0, std::min(data.size(), maxOutput)));
}

} // namespace pdf
