// The PNG and TIFF predictors that may follow Flate and LZW decoding (ISO 32000-1 §7.4.4.4).
#pragma once

#include "pdf/base/PdfObjects.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace pdf {

struct PdfPredictorParams {
    int predictor = 1;
    int colors = 1;
    int bitsPerComponent = 8;
    int columns = 1;

    static constexpr int kMaxColumns = 1 << 20;
    static constexpr int kMaxColors = 32;

    // From /DecodeParms (null gives the defaults). When a predictor is in effect its parameters
    // must be usable (1 <= Colors <= 32, 1 <= Columns <= kMaxColumns, BitsPerComponent 1, 2, 4,
    // 8 or 16); otherwise this aborts.
    static PdfPredictorParams read(const PdfDictionary* params);
    // Puts the entries that differ from the defaults into a /DecodeParms dictionary.
    void write(PdfDictionary& params) const;

    bool isTiff() const { return predictor == 2; }
    bool isPng() const { return predictor >= 10 && predictor <= 15; }
    bool active() const { return isTiff() || isPng(); }
    // Bytes of one decoded row and of one pixel (at least 1).
    size_t rowLength() const;
    size_t bytesPerPixel() const;
};

// Undoes the predictor on decoded data. PNG rows carry a leading filter-type byte; an unknown
// type aborts. A short last PNG row is completed with zeros. The result is at most maxOutput bytes.
std::string applyPredictor(std::string data, const PdfPredictorParams& params, size_t maxOutput);

} // namespace pdf
