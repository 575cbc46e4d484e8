/*
 * Reads CCITTFaxDecode parameters from a /DecodeParms dictionary, writes them back as entries, and
 * runs the decoder for the filter. decode reads the parameters once and tries a decoder with
 * EncodedByteAlign as given. On a damaged-data exception it tries a fresh decoder with the flag
 * flipped, on the same data and output limit.
 */
#include "pdf/base/filters/PdfCCITTFaxDecodeFilter.h"

#include "pdf/base/PdfException.h"

namespace pdf {

PdfCCITTFaxParams PdfCCITTFaxParams::read(const PdfDictionary* params) {
    PdfCCITTFaxParams p;
    if (!params) return p;
    // K selects the scheme: negative is two-dimensional only, zero keeps the one-dimensional
    // default, and positive is mixed with K - 1 stored. For example, K = 4 stores 3, which write
    // turns back into 4.
    int k = params->getInteger("K", 0);
    if (k < 0) {
        p.encodingScheme = PdfFaxEncodingScheme::TwoDimensional;
    } else if (k > 0) {
        p.encodingScheme = PdfFaxEncodingScheme::Mixed;
        p.twoDimensionalLineCount = k - 1;
    }
    p.endOfLine = params->getBoolean("EndOfLine", false);
    p.encodedByteAlign = params->getBoolean("EncodedByteAlign", false);
    p.columns = params->getInteger("Columns", 1728);
    p.rows = params->getInteger("Rows", 0);
    p.endOfBlock = params->getBoolean("EndOfBlock", true);
    p.blackIs1 = params->getBoolean("BlackIs1", false);
    p.damagedRowsBeforeError = params->getInteger("DamagedRowsBeforeError", 0);
    // Refused before any line is allocated.
    if (p.columns < 1 || p.columns > kMaxColumns || p.rows < 0) pdfAbort();
    // A negative count is clamped to 0 rather than refused.
    if (p.damagedRowsBeforeError < 0) p.damagedRowsBeforeError = 0;
    return p;
}

// Writes only entries that differ from the defaults read assumes. Reading the written dictionary
// therefore gives back parameters that read produced.
void PdfCCITTFaxParams::write(PdfDictionary& d) const {
    if (encodingScheme == PdfFaxEncodingScheme::TwoDimensional)
        d.setInteger("K", -1);
    else if (encodingScheme == PdfFaxEncodingScheme::Mixed)
        d.setInteger("K", twoDimensionalLineCount + 1);
    if (endOfLine) d.setBoolean("EndOfLine", true);
    if (encodedByteAlign) d.setBoolean("EncodedByteAlign", true);
    if (columns != 1728) d.setInteger("Columns", columns);
    if (rows != 0) d.setInteger("Rows", rows);
    if (!endOfBlock) d.setBoolean("EndOfBlock", false);
    if (blackIs1) d.setBoolean("BlackIs1", true);
    if (damagedRowsBeforeError != 0) d.setInteger("DamagedRowsBeforeError", damagedRowsBeforeError);
}

std::string PdfCCITTFaxDecodeFilter::decode(std::string_view data, const PdfDictionary* params,
                                            size_t maxOutput) {
    // read runs outside both try blocks, so a refusal of Columns or Rows leaves decode before any
    // decoding is attempted.
    PdfCCITTFaxParams p = PdfCCITTFaxParams::read(params);
    PdfCCITTFaxDecoder first(p, data, maxOutput);
    try {
        first.decode();
        return first.takeOutput();
    } catch (const PdfCCITTFaxDecodeException&) {
    }
    // Producers get the byte alignment flag wrong often enough to try the other reading.
    p.encodedByteAlign = !p.encodedByteAlign;
    // The first decoder stays alive so its partial rows can still be compared below.
    PdfCCITTFaxDecoder second(p, data, maxOutput);
    try {
        second.decode();
        return second.takeOutput();
    } catch (const PdfCCITTFaxDecodeException&) {
    }
    // Both readings hit damage: keep the rows the better one decoded.
    return first.output().size() >= second.output().size() ? first.takeOutput() : second.takeOutput();
}

} // namespace pdf
