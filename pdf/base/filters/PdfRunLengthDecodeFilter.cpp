/*
 * Decodes run-length data. A length byte below 128 copies the next length + 1 bytes, and a byte
 * above 128 repeats the next byte 257 - length times. The byte 128 ends the data, and so does any
 * run cut short by the end of the input. Output stops at maxOutput.
 */
#include "pdf/base/filters/PdfRunLengthDecodeFilter.h"

#include <algorithm>

namespace pdf {

std::string PdfRunLengthDecodeFilter::decode(std::string_view data, const PdfDictionary*, size_t maxOutput) {
    std::string out;
    out.reserve(std::min(maxOutput, data.size() * 2));
    size_t i = 0;
    while (i < data.size() && out.size() < maxOutput) {
        unsigned length = uint8_t(data[i++]);
        if (length == 128) break;
        if (length < 128) {
            size_t n = std::min<size_t>(length + 1, data.size() - i);
            out.append(data.substr(i, n));
            i += n;
            if (n < length + 1u) break; // the input ended inside the run
        } else {
            if (i >= data.size()) break;
            // For example, 255 repeats the byte twice, and 129 repeats it 128 times.
            out.append(257 - length, data[i++]);
        }
    }
    if (out.size() > maxOutput) out.resize(maxOutput);
    return out;
}

} // namespace pdf
