// The run-length and mode codes of ITU-T T.4 (Tables 1-4) and the decoding of T.4/T.6 rows.
#include "pdf/base/filters/PdfCCITTFaxDecodeFilter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pdf {

namespace {

// One code of the tables below: its bits as a string of '0' and '1' characters, and the run length
// they stand for.
struct RunCode {
    const char* bits;
    int run;
};

// T.4 Table 1 (terminating codes) and Table 2 (make-up codes), white.
const RunCode kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},         {"1011", 4},
    {"1100", 5},         {"1110", 6},         {"1111", 7},         {"10011", 8},        {"10100", 9},
    {"00111", 10},       {"01000", 11},       {"001000", 12},      {"000011", 13},      {"110100", 14},
    {"110101", 15},      {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},     {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},     {"0100100", 27},     {"0011000", 28},     {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},    {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},    {"00001011", 48},    {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},    {"11011", 64},
    {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},   {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},   {"011001100", 704},
    {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

// The same tables, black.
const RunCode kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// Extended make-up codes, common to both colours.
const RunCode kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// Width of the lookup index, so each RunTable holds 2^13 = 8192 entries.
constexpr int kLookupBits = 13;

// The default run -1 and length 0 mark a bit pattern that starts no code; readRun treats length 0
// as invalid.
struct RunEntry {
    int16_t run = -1;
    int8_t length = 0;
};

// A direct lookup on the next 13 bits: every code is at most 13 bits long.
struct RunTable {
    std::array<RunEntry, 1 << kLookupBits> entries;

    // Fills every index whose top bits are the code, so a lookup on any 13 peeked bits finds the
    // code whatever bits follow it. For example, a 4-bit code fills 2^(13-4) = 512 consecutive
    // entries, starting at its value shifted left by 9.
    template <size_t N> void add(const RunCode (&codes)[N]) {
        for (const auto& c : codes) {
            int length = int(std::strlen(c.bits));
            uint32_t value = 0;
            for (int i = 0; i < length; ++i)
                value = (value << 1) | uint32_t(c.bits[i] == '1');
            uint32_t first = value << (kLookupBits - length), last = (value + 1) << (kLookupBits - length);
            for (uint32_t i = first; i < last; ++i)
                entries[i] = {int16_t(c.run), int8_t(length)};
        }
    }
};

// Both tables are built once, on first use, by a function-local static initialiser. Index 1 is
// black, and the extended make-up codes go into both.
const RunTable& runTable(bool black) {
    static const std::array<RunTable, 2> tables = [] {
        std::array<RunTable, 2> t;
        t[0].add(kWhiteCodes);
        t[0].add(kExtendedCodes);
        t[1].add(kBlackCodes);
        t[1].add(kExtendedCodes);
        return t;
    }();
    return tables[black ? 1 : 0];
}

// Returned by readRun in place of a length. All are negative, so callers test run < 0 first.
constexpr int kEndOfLineRun = -1, kEndOfDataRun = -2, kInvalidRun = -3;

} // namespace

PdfCCITTFaxDecoder::PdfCCITTFaxDecoder(const PdfCCITTFaxParams& params, std::string_view data,
                                       size_t maxOutput)
    : m_params(params), m_data(data), m_maxOutput(maxOutput) {
    // Finds the last 1 bit so that zero padding at the end reads as the end of data. Trailing zero
    // bytes are dropped first, then the trailing zero bits of the last nonzero byte. For example,
    // a last nonzero byte 0x10 at index 9 gives 80 - 4 = 76. All-zero data leaves 0, so atEnd
    // holds at once.
    size_t last = data.size();
    while (last > 0 && data[last - 1] == 0)
        --last;
    if (last > 0) {
        unsigned char b = data[last - 1];
        int trailingZeros = 0;
        while (!(b & (1u << trailingZeros)))
            ++trailingZeros;
        m_lastOneBit = last * 8 - size_t(trailingZeros);
    }
}

// Loads the four bytes from the current byte as a big-endian window, shifts out the bits already
// used in that byte and keeps the top n. At most 7 bits are shifted out, so n must lie in 1..25.
uint32_t PdfCCITTFaxDecoder::peek(int n) const {
    size_t byte = m_bitPos >> 3;
    uint32_t window = 0;
    for (int i = 0; i < 4; ++i) {
        window <<= 8;
        if (byte + i < m_data.size()) window |= uint8_t(m_data[byte + i]);
    }
    window <<= (m_bitPos & 7);
    return window >> (32 - n);
}

// Scans zero bits from the current position and accepts only when at least 11 zeros come before a
// 1; it then consumes everything through that 1. With fewer zeros, or no 1 before the end of the
// data, the position is left unchanged.
bool PdfCCITTFaxDecoder::readEndOfLine() {
    size_t pos = m_bitPos;
    const size_t total = m_data.size() * 8;
    while (pos < total && !((uint8_t(m_data[pos >> 3]) >> (7 - (pos & 7))) & 1))
        ++pos;
    if (pos >= total || pos - m_bitPos < 11) return false;
    m_bitPos = pos + 1;
    return true;
}

// Decodes one mode code from the next 7 bits, testing the shortest codes first: a leading 1 is V0,
// then the 3-, 4-, 6- and 7-bit codes. When none matches, 12 bits equal to 1 mark an end-of-line
// code, left unconsumed; anything else is Invalid and consumes nothing.
PdfCCITTFaxDecoder::Code PdfCCITTFaxDecoder::readMode() {
    if (atEnd()) return Code::EndOfData;
    uint32_t b = peek(7);
    if (b & 0x40) return skip(1), Code::V0;
    switch (b >> 4) {
    case 0b011:
        return skip(3), Code::VR1;
    case 0b010:
        return skip(3), Code::VL1;
    case 0b001:
        return skip(3), Code::Horizontal;
    default:
        break;
    }
    if ((b >> 3) == 0b0001) return skip(4), Code::Pass;
    if ((b >> 1) == 0b000011) return skip(6), Code::VR2;
    if ((b >> 1) == 0b000010) return skip(6), Code::VL2;
    if (b == 0b0000011) return skip(7), Code::VR3;
    if (b == 0b0000010) return skip(7), Code::VL3;
    return peek(12) == 1 ? Code::EndOfLine : Code::Invalid;
}

// Adds make-up codes until a terminating code, with a run below 64, ends the run. For example,
// 1664 then 39 returns 1703. A 12-bit prefix equal to 1 is an end-of-line code and is not
// consumed. The loop also stops once the total passes Columns, leaving the caller to reject it.
int PdfCCITTFaxDecoder::readRun(bool black) {
    const RunTable& table = runTable(black);
    int total = 0;
    while (true) {
        if (atEnd()) return kEndOfDataRun;
        uint32_t bits = peek(kLookupBits);
        if ((bits >> 1) == 1) return kEndOfLineRun;
        const RunEntry& e = table.entries[bits];
        if (e.length == 0) return kInvalidRun;
        skip(e.length);
        total += e.run;
        if (e.run < 64 || total > m_params.columns) return total;
    }
}

void PdfCCITTFaxDecoder::addChange(int position) {
    // More changes than pixels cannot come from valid data.
    if (m_current.size() > size_t(m_params.columns) + 2) throw PdfCCITTFaxDecodeException();
    m_current.push_back(position);
}

void PdfCCITTFaxDecoder::endRowEarly(int a0, bool black, bool invalid) {
    // The rest of a row cut short stays white; after an invalid code the decoder looks for the
    // next end-of-line code.
    if (black) addChange(std::max(a0, 0));
    if (invalid) m_resync = true;
}

// Alternates white and black runs from a0 = 0, recording each run's end as a change. Every row
// starts with a white run, which is 0 long when the row begins black.
void PdfCCITTFaxDecoder::decodeOneDimensionalRow() {
    const int columns = m_params.columns;
    int a0 = 0;
    bool black = false;
    while (a0 < columns) {
        int run = readRun(black);
        if (run < 0) {
            endRowEarly(a0, black, run == kInvalidRun);
            return;
        }
        a0 += run;
        // A run past the row's end cannot come from valid data. The exception leaves this row
        // unemitted.
        if (a0 > columns) throw PdfCCITTFaxDecodeException();
        addChange(a0);
        black = !black;
    }
}

// Decodes a row against m_reference, the previous row's changes. a0 starts at -1, before the first
// pixel, and is clamped to 0 wherever it is used as a position.
void PdfCCITTFaxDecoder::decodeTwoDimensionalRow() {
    static constexpr int kOffsets[] = {0, 1, 2, 3, -1, -2, -3}; // V0, VR1-3, VL1-3
    const int columns = m_params.columns;
    const std::vector<int>& ref = m_reference;
    int a0 = -1;
    bool black = false;
    size_t i = 0;
    while (a0 < columns) {
        // b1: the first changing element of the reference row right of a0 with the colour
        // opposite to a0's (even entries start black runs); b2: the one after it.
        i = i >= 2 ? i - 2 : 0;
        while (i < ref.size() && (ref[i] <= a0 || (i & 1) != size_t(black)))
            ++i;
        // Missing entries fall back to Columns, matching the two sentinels emitRow appends.
        const int b1 = i < ref.size() ? ref[i] : columns;
        const int b2 = i + 1 < ref.size() ? ref[i + 1] : columns;
        Code mode = readMode();
        switch (mode) {
        case Code::Pass:
            // Pass mode moves a0 to b2 without recording a change or switching colour.
            a0 = b2;
            break;
        case Code::Horizontal: {
            int r1 = readRun(black);
            int r2 = r1 >= 0 ? readRun(!black) : r1;
            if (r1 < 0 || r2 < 0) {
                endRowEarly(a0, black, r1 == kInvalidRun || r2 == kInvalidRun);
                return;
            }
            // Horizontal mode codes two runs starting at a0, the current colour then the other.
            // For example, a0 = 10 with runs 5 and 3 gives changes at 15 and 18, and the colour
            // stays unchanged.
            int a1 = std::max(a0, 0) + r1;
            int a2 = a1 + r2;
            if (a2 > columns) throw PdfCCITTFaxDecodeException();
            addChange(a1);
            addChange(a2);
            a0 = a2;
            break;
        }
        case Code::EndOfLine:
        case Code::EndOfData:
        case Code::Invalid:
            endRowEarly(a0, black, mode == Code::Invalid);
            return;
        default: {
            // The Code order V0, VR1-3, VL1-3 indexes kOffsets, so a1 lies within three pixels of
            // b1. For example, VL2 gives b1 - 2.
            int a1 = b1 + kOffsets[int(mode) - int(Code::V0)];
            // An a1 left of a0 or past the row is impossible, so the row is abandoned by
            // exception.
            if (a1 < std::max(a0, 0) || a1 > columns) throw PdfCCITTFaxDecodeException();
            addChange(a1);
            a0 = a1;
            black = !black;
            break;
        }
        }
    }
}

// Appends one row of ceil(Columns / 8) white bytes, then inverts each black span from m_current[k]
// up to m_current[k + 1] for even k. Bits go most significant first. For example, with BlackIs1
// false and Columns 16, changes 3 and 12 give 0xE0 0x0F.
void PdfCCITTFaxDecoder::emitRow() {
    const int columns = m_params.columns;
    const size_t rowBytes = (size_t(columns) + 7) / 8;
    const uint8_t white = m_params.blackIs1 ? 0x00 : 0xFF;
    size_t start = m_out.size();
    m_out.append(rowBytes, char(white));
    auto* row = reinterpret_cast<uint8_t*>(m_out.data() + start);
    // Changes alternate white->black and black->white; an odd count leaves black to the end.
    for (size_t k = 0; k < m_current.size(); k += 2) {
        int from = std::clamp(m_current[k], 0, columns);
        int to = k + 1 < m_current.size() ? std::clamp(m_current[k + 1], 0, columns) : columns;
        for (int x = from; x < to; ++x) {
            // Whole bytes inside a span are set to the black byte in one memset, and x then jumps
            // to the last pixel filled.
            if ((x & 7) == 0 && to - x >= 8) {
                int bytes = (to - x) / 8;
                std::memset(row + x / 8, white ^ 0xFF, size_t(bytes));
                x += bytes * 8 - 1;
                continue;
            }
            row[x >> 3] ^= uint8_t(0x80 >> (x & 7));
        }
    }
    // The clamped changes become the next row's reference. Two Columns sentinels follow so that b1
    // and b2 exist past the last change.
    m_reference.clear();
    for (int c : m_current)
        m_reference.push_back(std::clamp(c, 0, columns));
    m_reference.push_back(columns);
    m_reference.push_back(columns);
}

// Looks for at least 11 zero bits followed by a 1 and moves to the first of those zeros, so the
// next readEndOfLine consumes the whole code. When the data holds none, it returns false and
// leaves the position unchanged.
bool PdfCCITTFaxDecoder::resynchronise() {
    const size_t endBit = m_data.size() * 8;
    size_t zeros = 0;
    for (size_t pos = m_bitPos; pos < endBit; ++pos) {
        if (!((uint8_t(m_data[pos >> 3]) >> (7 - (pos & 7))) & 1)) {
            ++zeros;
        } else if (zeros >= 11) {
            m_bitPos = pos - zeros;
            return true;
        } else {
            zeros = 0;
        }
    }
    return false;
}

// Starts from an all-white reference row holding only the two sentinels. Decodes rows until Rows
// is reached, the next row would exceed maxOutput, or the data ends; Rows of 0 means no limit.
// Each row first gets the scheme's end-of-line handling, is then decoded one- or
// two-dimensionally, and is emitted.
void PdfCCITTFaxDecoder::decode() {
    const int columns = m_params.columns;
    const size_t rowBytes = (size_t(columns) + 7) / 8;
    const bool group4 = m_params.encodingScheme == PdfFaxEncodingScheme::TwoDimensional;
    const bool mixed = m_params.encodingScheme == PdfFaxEncodingScheme::Mixed;
    m_reference.assign({columns, columns});
    int rows = 0;
    while (m_params.rows <= 0 || rows < m_params.rows) {
        // Stops before a partial row, so the output is always a whole number of rows.
        if (m_out.size() + rowBytes > m_maxOutput) break;
        // Set by an invalid code in the previous row; when no end-of-line code can be found,
        // decoding ends.
        if (m_resync) {
            m_resync = false;
            if (!resynchronise()) break;
        }
        if (group4) {
            // With EncodedByteAlign, each Group 4 row after the first starts on a byte boundary.
            if (m_params.encodedByteAlign && rows > 0) alignToByte();
            if (readEndOfLine()) break; // end of facsimile block
        } else {
            int endOfLines = 0;
            while (readEndOfLine()) {
                ++endOfLines;
                // In the mixed scheme an end-of-line code carries a tag bit; another end-of-line
                // code right after it continues the return-to-control sequence.
                if (mixed && (peek(13) & 0xFFF) == 1) skip(1);
            }
            // When no end-of-line code was found, an EncodedByteAlign row begins at the next byte
            // boundary, where the codes are looked for again.
            if (endOfLines == 0 && m_params.encodedByteAlign && rows > 0) {
                alignToByte();
                while (readEndOfLine()) {
                    ++endOfLines;
                    if (mixed && (peek(13) & 0xFFF) == 1) skip(1);
                }
            }
            if (endOfLines >= 2 && rows > 0) break; // return to control
        }
        // Trailing zero padding counts as the end, so no empty row is emitted for it.
        if (atEnd()) break;
        bool twoDimensional = group4;
        if (mixed) {
            // In the mixed scheme, the bit after the end-of-line codes tags the row: 1 for
            // one-dimensional, 0 for two-dimensional.
            twoDimensional = peek(1) == 0;
            skip(1);
        }
        // m_current collects this row's changes, while m_reference keeps the previous row's until
        // emitRow replaces it.
        m_current.clear();
        if (twoDimensional)
            decodeTwoDimensionalRow();
        else
            decodeOneDimensionalRow();
        emitRow();
        ++rows;
    }
}

} // namespace pdf
