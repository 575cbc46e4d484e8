// CCITTFaxDecode: ITU-T T.4 (Group 3, one- and two-dimensional) and T.6 (Group 4) bi-level
// images, ISO 32000-1 §7.4.6.
#pragma once

#include "pdf/base/filters/PdfFilter.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace pdf {

// An impossible run in the coded data (a changing element that goes back or beyond the row).
class PdfCCITTFaxDecodeException : public std::runtime_error {
public:
    PdfCCITTFaxDecodeException() : std::runtime_error("CCITT fax data is damaged") {}
};

enum class PdfFaxEncodingScheme { TwoDimensional, OneDimensional, Mixed };

struct PdfCCITTFaxParams {
    PdfFaxEncodingScheme encodingScheme = PdfFaxEncodingScheme::OneDimensional;
    int twoDimensionalLineCount = 0; // K - 1 for the mixed scheme
    int columns = 1728;
    int rows = 0; // 0: until the data ends
    bool endOfLine = false;
    bool encodedByteAlign = false;
    bool endOfBlock = true;
    bool blackIs1 = false;
    int damagedRowsBeforeError = 0;

    static constexpr int kMaxColumns = 1 << 20;

    // From /DecodeParms (null gives the defaults). Columns outside 1..kMaxColumns or negative
    // Rows abort.
    static PdfCCITTFaxParams read(const PdfDictionary* params);
    // The non-default parameters as /DecodeParms entries.
    void write(PdfDictionary& params) const;
};

class PdfCCITTFaxDecoder {
public:
    PdfCCITTFaxDecoder(const PdfCCITTFaxParams& params, std::string_view data, size_t maxOutput);
    // Decodes rows of ceil(Columns / 8) bytes until Rows rows, the end of the data or the end of
    // block. Throws PdfCCITTFaxDecodeException on an impossible run; output() keeps the rows
    // finished before it.
    void decode();
    const std::string& output() const { return m_out; }
    std::string takeOutput() { return std::move(m_out); }

private:
    enum class Code { Pass, Horizontal, V0, VR1, VR2, VR3, VL1, VL2, VL3, EndOfLine, Invalid, EndOfData };

    // Bit reader (most significant bit first); bits past the end read as 0.
    uint32_t peek(int n) const;
    void skip(int n) { m_bitPos += size_t(n); }
    bool atEnd() const { return m_bitPos >= m_lastOneBit; }
    void alignToByte() { m_bitPos = (m_bitPos + 7) & ~size_t(7); }
    // Consumes an end-of-line code (any number of fill zeros, then 0...01) when one is next.
    bool readEndOfLine();

    Code readMode();
    // One run length of a colour (make-up codes plus a terminating code); -1 for an invalid
    // code or an end-of-line code.
    int readRun(bool black);
    void decodeOneDimensionalRow();
    void endRowEarly(int a0, bool black, bool invalid);
    // Moves to the next end-of-line code; false when there is none.
    bool resynchronise();
    void decodeTwoDimensionalRow();
    void addChange(int position);
    void emitRow();

    PdfCCITTFaxParams m_params;
    std::string_view m_data;
    size_t m_maxOutput;
    size_t m_bitPos = 0;
    size_t m_lastOneBit = 0;      // one past the last set bit: trailing zero bits are padding
    std::vector<int> m_reference; // changing elements of the previous row, with sentinels
    std::vector<int> m_current;
    std::string m_out;
    bool m_resync = false;
};

class PdfCCITTFaxDecodeFilter : public PdfFilter {
public:
    // An impossible run is retried once with EncodedByteAlign toggled; when that fails too, the
    // rows that could be decoded are kept.
    std::string decode(std::string_view data, const PdfDictionary* params, size_t maxOutput) override;
};

} // namespace pdf
