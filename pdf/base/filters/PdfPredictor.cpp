/*
 * Reads predictor parameters from /DecodeParms and undoes the TIFF predictor 2 or a PNG predictor
 * (10 to 15) in place on data already decoded by Flate or LZW. The decoders call read(), decode up
 * to a ceiling derived from the row layout, and then call applyPredictor. PNG output is limited to
 * whole rows that fit within maxOutput. TIFF data is cut to maxOutput first and then undone row by
 * row. write() does the reverse for the writer, putting in only the entries that differ from the
 * defaults.
 */
#include "pdf/base/filters/PdfPredictor.h"

#include "pdf/base/PdfException.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pdf {

PdfPredictorParams PdfPredictorParams::read(const PdfDictionary* params) {
    PdfPredictorParams p;
    if (!params) return p;
    p.predictor = params->getInteger("Predictor", 1);
    // The other entries are read only when the predictor is 2 or 10 to 15. Any other predictor
    // value leaves the defaults and passes the data through.
    if (!p.active()) return p;
    p.colors = params->getInteger("Colors", 1);
    p.bitsPerComponent = params->getInteger("BitsPerComponent", 8);
    p.columns = params->getInteger("Columns", 1);
    int b = p.bitsPerComponent;
    if (p.colors < 1 || p.colors > kMaxColors || p.columns < 1 || p.columns > kMaxColumns ||
        !(b == 1 || b == 2 || b == 4 || b == 8 || b == 16))
        pdfAbort();
    return p;
}

void PdfPredictorParams::write(PdfDictionary& d) const {
    if (bitsPerComponent != 8) d.setInteger("BitsPerComponent", bitsPerComponent);
    if (colors != 1) d.setInteger("Colors", colors);
    if (columns != 1) d.setInteger("Columns", columns);
    if (predictor != 1) d.setInteger("Predictor", predictor);
}

// Bits are rounded up to whole bytes. For example, 5 columns × 3 colours × 4 bits is 60 bits,
// which gives 8 bytes.
size_t PdfPredictorParams::rowLength() const {
    uint64_t bits = uint64_t(columns) * uint64_t(colors) * uint64_t(bitsPerComponent);
    return size_t((bits + 7) / 8);
}

// Samples narrower than a byte give 0, which is raised to 1. PNG filters then compare bytes one
// place back, as the PNG format does.
size_t PdfPredictorParams::bytesPerPixel() const {
    return std::max<size_t>(1, size_t(colors) * size_t(bitsPerComponent) / 8);
}

namespace {

// Picks whichever of left (a), above (b) and upper-left (c) lies nearest to a + b - c. Ties go to
// a first, then to b.
inline uint8_t paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    if (pb <= pc) return uint8_t(b);
    return uint8_t(c);
}

// Works in place: each output row lies at or before the input row it comes from, and the row
// above is already final when it is used.
void undoPng(std::string& data, const PdfPredictorParams& params, size_t maxOutput) {
    const size_t rowLength = params.rowLength();
    const size_t bpp = params.bytesPerPixel();
    const size_t stride = rowLength + 1;
    const size_t inSize = data.size();
    // Each input row is the filter-type byte plus rowLength bytes. A partial last row still counts
    // as a row.
    const size_t rows = (inSize + stride - 1) / stride;
    // Whole rows only, up to the ceiling; the rest counts as truncated.
    const size_t rowsToDo = std::min(rows, maxOutput / rowLength);
    const size_t outSize = rowsToDo * rowLength;
    // The output can be longer than the input only when a short last row is padded out with zeros.
    // For example, rowLength 4 and 6 input bytes give 8 output bytes.
    if (outSize > data.size()) data.resize(outSize, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(data.data());
    for (size_t r = 0; r < rowsToDo; ++r) {
        const size_t inStart = r * stride;
        const uint8_t type = bytes[inStart];
        const uint8_t* s = bytes + inStart + 1;
        // avail is the number of data bytes this row actually holds, which is less than rowLength
        // only in a truncated last row.
        const size_t avail = std::min(rowLength, inSize - inStart - 1);
        uint8_t* d = bytes + r * rowLength;
        // The row above is read from output rows already written, which is why the in-place order
        // of the loop matters.
        const uint8_t* up = r > 0 ? d - rowLength : nullptr;
        switch (type) {
        case 0:
            std::memmove(d, s, avail);
            break;
        case 1:
            // Sub: the first pixel is copied, and every later byte adds the byte one pixel to its
            // left.
            for (size_t i = 0; i < std::min(bpp, avail); ++i)
                d[i] = s[i];
            for (size_t i = bpp; i < avail; ++i)
                d[i] = uint8_t(s[i] + d[i - bpp]);
            break;
        case 2:
            if (up)
                for (size_t i = 0; i < avail; ++i)
                    d[i] = uint8_t(s[i] + up[i]);
            else
                std::memmove(d, s, avail);
            break;
        case 3:
            for (size_t i = 0; i < avail; ++i) {
                int left = i >= bpp ? d[i - bpp] : 0;
                int above = up ? up[i] : 0;
                d[i] = uint8_t(s[i] + ((left + above) >> 1));
            }
            break;
        case 4:
            for (size_t i = 0; i < avail; ++i) {
                int left = i >= bpp ? d[i - bpp] : 0;
                int above = up ? up[i] : 0;
                // Bytes missing on the top row or at the left edge count as zero.
                int upperLeft = (up && i >= bpp) ? up[i - bpp] : 0;
                d[i] = uint8_t(s[i] + paeth(left, above, upperLeft));
            }
            break;
        default:
            pdfAbort();
        }
        // A short last row is completed with zeros.
        if (avail < rowLength) std::memset(d + avail, 0, rowLength - avail);
    }
    // Drops any input past the last whole row, and any filter-type bytes left over after
    // compaction.
    data.resize(outSize);
}

// Undoes horizontal differencing row by row. Each sample adds the previous sample of the same
// colour component. A short last row is undone over the bytes it has.
void undoTiff(std::string& data, const PdfPredictorParams& params) {
    const size_t rowLength = params.rowLength();
    const int bpc = params.bitsPerComponent;
    const int colors = params.colors;
    auto* bytes = reinterpret_cast<uint8_t*>(data.data());
    for (size_t rowStart = 0; rowStart < data.size(); rowStart += rowLength) {
        uint8_t* row = bytes + rowStart;
        const size_t len = std::min(rowLength, data.size() - rowStart);
        if (bpc == 8) {
            const size_t bpp = size_t(colors);
            for (size_t i = bpp; i < len; ++i)
                row[i] = uint8_t(row[i] + row[i - bpp]);
        } else if (bpc == 16) {
            const size_t bpp = size_t(colors) * 2;
            for (size_t i = bpp; i + 1 < len; i += 2) {
                // A 16-bit sample is big-endian, and the sum wraps modulo 65536 through the two
                // truncating stores.
                unsigned v = ((row[i] << 8) | row[i + 1]) + ((row[i - bpp] << 8) | row[i - bpp + 1]);
                row[i] = uint8_t(v >> 8);
                row[i + 1] = uint8_t(v);
            }
        } else {
            // Samples of 1, 2 or 4 bits packed from the high bit: each adds the previous sample
            // of the same colour component, modulo 2^bits.
            const unsigned mask = (1u << bpc) - 1;
            // The sample count is limited to what the row's bytes hold, so a short last row does
            // not read past its end.
            const size_t samples = std::min<size_t>(size_t(params.columns) * colors, len * 8 / bpc);
            int previous[PdfPredictorParams::kMaxColors] = {};
            for (size_t s = 0; s < samples; ++s) {
                size_t bit = s * bpc;
                size_t byte = bit / 8;
                // For example, with bpc 2 and sample 5, bit is 10, byte is 1 and shift is 4: the
                // sample sits in bits 5 to 4 of row[1].
                int shift = 8 - bpc - int(bit % 8);
                int component = int(s % colors);
                unsigned v = ((row[byte] >> shift) + previous[component]) & mask;
                previous[component] = int(v);
                row[byte] = uint8_t((row[byte] & ~(mask << shift)) | (v << shift));
            }
        }
    }
}

} // namespace

std::string applyPredictor(std::string data, const PdfPredictorParams& params, size_t maxOutput) {
    if (params.isPng()) {
        undoPng(data, params, maxOutput);
        return data;
    }
    // TIFF output never grows, so it is cut to the ceiling before the predictor is undone.
    if (data.size() > maxOutput) data.resize(maxOutput);
    if (params.isTiff()) undoTiff(data, params);
    return data;
}

} // namespace pdf
