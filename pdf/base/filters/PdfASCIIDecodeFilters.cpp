/*
 * Decodes the two ASCII stream encodings, hexadecimal pairs and base-85 groups, each in one pass
 * that stops once maxOutput bytes exist. Both return what they produced so far when the data stops
 * early. The base-85 decoder aborts only on a "~" not followed by ">".
 */
#include "pdf/base/filters/PdfASCIIDecodeFilters.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfUtils.h"

#include <algorithm>

namespace pdf {

using PdfUtils::isWhiteSpace;

std::string PdfASCIIHexDecodeFilter::decode(std::string_view data, const PdfDictionary*, size_t maxOutput) {
    std::string out;
    out.reserve(std::min(maxOutput, data.size() / 2 + 1));
    // high holds the pending first digit of a pair, or -1 when there is none. For example, "4A"
    // gives 0x4A and "4>" gives 0x40.
    int high = -1;
    for (unsigned char c : data) {
        // Checked before each byte, so the output never grows past maxOutput.
        if (out.size() >= maxOutput) return out;
        if (isWhiteSpace(c)) continue;
        int v = PdfUtils::hexDigitValue(c);
        if (v < 0) {
            if (c == '>' && high >= 0) out.push_back(char(high << 4));
            return out;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(char((high << 4) | v));
            high = -1;
        }
    }
    if (high >= 0 && out.size() < maxOutput) out.push_back(char(high << 4));
    return out;
}

std::string PdfASCII85DecodeFilter::decode(std::string_view data, const PdfDictionary*, size_t maxOutput) {
    std::string out;
    out.reserve(std::min(maxOutput, data.size() * 4 / 5 + 4));
    // 64-bit because five "u" digits give 85^5 - 1 = 4437053124, above 2^32. flush caps the value
    // before it is split into bytes.
    uint64_t value = 0;
    int count = 0;
    auto flush = [&](int n) {
        // A group of n characters gives n - 1 bytes; the value is capped at 32 bits.
        uint32_t v = uint32_t(std::min<uint64_t>(value, 0xFFFFFFFFu));
        for (int i = 0; i < n - 1; ++i)
            out.push_back(char(v >> (24 - 8 * i)));
    };
    for (size_t i = 0; i < data.size() && out.size() < maxOutput; ++i) {
        unsigned char c = data[i];
        if (isWhiteSpace(c)) continue;
        if (c == '~') {
            for (++i; i < data.size() && isWhiteSpace(data[i]); ++i) {
            }
            if (i < data.size() && data[i] != '>') pdfAbort();
            break;
        }
        if (c == 'z') {
            // "z" only counts between groups. Its four bytes, like a full group, can overshoot
            // maxOutput by up to three bytes, which the final resize trims.
            if (count == 0) out.append(4, '\0');
            continue;
        }
        // Other bytes outside the base-85 digit range are skipped, not refused.
        if (c < '!' || c > 'u') continue;
        value = value * 85 + (c - '!');
        if (++count == 5) {
            flush(5);
            value = 0;
            count = 0;
        }
    }
    // Padding with the highest digit rounds the partial group up before its count - 1 bytes are
    // taken. For example, two characters give one byte, and a single leftover character gives
    // none.
    if (count > 0) {
        // Pad the partial group with "u".
        for (int k = count; k < 5; ++k)
            value = value * 85 + ('u' - '!');
        flush(count);
    }
    if (out.size() > maxOutput) out.resize(maxOutput);
    return out;
}

} // namespace pdf
