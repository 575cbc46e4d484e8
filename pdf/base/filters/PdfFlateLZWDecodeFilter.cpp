#include "pdf/base/filters/PdfFlateLZWDecodeFilter.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/filters/PdfPredictor.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace pdf {

namespace {

// RFC 1950 §2.2: deflate method, window at most 32 KB, no preset dictionary, check bits.
bool isZlibHeader(unsigned char cmf, unsigned char flg) {
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && ((cmf << 8) | flg) % 31 == 0;
}

// A ceiling on one decode: the caller's, and the predictor's expansion of it.
size_t predictedCeiling(const PdfPredictorParams& p, size_t maxOutput) {
    if (!p.isPng()) return maxOutput;
    size_t row = p.rowLength();
    size_t rows = maxOutput / std::max<size_t>(row, 1) + 1;
    if (rows > SIZE_MAX / (row + 1)) return SIZE_MAX;
    return rows * (row + 1);
}

} // namespace

std::string PdfFlateDecodeFilter::inflate(std::string_view data, size_t maxOutput) {
    std::string out;
    if (data.size() <= 2 || !isZlibHeader(data[0], data[1]) || maxOutput == 0) return out;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return out;
    // zlib writes into a cache-sized scratch block that is appended to the result: the result's
    // memory is touched once, and reserving a guess of its size costs nothing until it is used.
    constexpr size_t kChunk = 256 * 1024;
    std::unique_ptr<char[]> scratch(new char[kChunk]);
    out.reserve(std::min(maxOutput, std::max<size_t>(data.size() * 2, 4096)));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    size_t remainingIn = data.size();
    while (out.size() < maxOutput) {
        uInt inChunk = uInt(std::min<size_t>(remainingIn, UINT_MAX / 2));
        uInt outChunk = uInt(std::min(kChunk, maxOutput - out.size()));
        zs.avail_in = inChunk;
        zs.next_out = reinterpret_cast<Bytef*>(scratch.get());
        zs.avail_out = outChunk;
        int rc = ::inflate(&zs, Z_NO_FLUSH);
        out.append(scratch.get(), outChunk - zs.avail_out);
        remainingIn -= inChunk - zs.avail_in;
        if (rc == Z_STREAM_END) break;
        // Corrupt or truncated data: keep what was inflated before the damage.
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        if (zs.avail_out != 0 && (rc == Z_BUF_ERROR || remainingIn == 0)) break;
    }
    inflateEnd(&zs);
    return out;
}

std::string PdfFlateDecodeFilter::encode(std::string_view data, int level) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  uLong(data.size()), level) != Z_OK)
        raisePdfException("zlib compression failed");
    out.resize(size);
    return out;
}

std::string PdfFlateDecodeFilter::decode(std::string_view data, const PdfDictionary* params,
                                         size_t maxOutput) {
    auto predictor = PdfPredictorParams::read(params);
    std::string inflated = inflate(data, predictedCeiling(predictor, maxOutput));
    if (!predictor.active()) return inflated;
    return applyPredictor(std::move(inflated), predictor, maxOutput);
}

// ---- LZW (ISO 32000-1 §7.4.4.2) ----------------------------------------------------------

std::string PdfLZWDecodeFilter::decodeLzw(std::string_view data, int earlyChange, size_t maxOutput) {
    constexpr int kClear = 256, kEnd = 257, kMaxCodes = 4096;
    // Each entry is a prefix code plus one byte; lengths let a code be written back to front.
    std::vector<uint16_t> prefix(kMaxCodes);
    std::vector<uint8_t> suffix(kMaxCodes), first(kMaxCodes);
    std::vector<uint16_t> length(kMaxCodes);
    for (int i = 0; i < 256; ++i) {
        suffix[i] = uint8_t(i);
        first[i] = uint8_t(i);
        length[i] = 1;
    }
    std::string out;
    out.reserve(std::min(maxOutput, data.size() * 3));
    int nextCode = 258, width = 9, previous = -1;
    uint32_t bitBuffer = 0;
    int bitCount = 0;
    size_t pos = 0;
    const int early = earlyChange ? 1 : 0;
    while (out.size() < maxOutput) {
        while (bitCount < width && pos < data.size()) {
            bitBuffer = (bitBuffer << 8) | uint8_t(data[pos++]);
            bitCount += 8;
        }
        if (bitCount < width) break; // the input ended
        int code = int((bitBuffer >> (bitCount - width)) & ((1u << width) - 1));
        bitCount -= width;
        if (code == kClear) {
            nextCode = 258;
            width = 9;
            previous = -1;
            continue;
        }
        if (code == kEnd) break;
        int entry;
        if (previous < 0) {
            if (code > 255) break; // a table code before any table exists
            out.push_back(char(code));
            previous = code;
            continue;
        }
        if (code < nextCode) {
            entry = code;
        } else if (code == nextCode && nextCode < kMaxCodes) {
            entry = -1; // the entry being defined: previous + its own first byte
        } else {
            break; // corrupt
        }
        const uint8_t firstByte = entry >= 0 ? first[entry] : first[previous];
        if (nextCode < kMaxCodes) {
            prefix[nextCode] = uint16_t(previous);
            suffix[nextCode] = firstByte;
            first[nextCode] = first[previous];
            length[nextCode] = uint16_t(length[previous] + 1);
            ++nextCode;
        }
        if (entry < 0) entry = nextCode - 1;
        // Write the entry's bytes back to front.
        size_t n = length[entry];
        size_t at = out.size();
        out.resize(at + n);
        for (int c = entry; n > 0; c = prefix[c])
            out[at + --n] = char(suffix[c]);
        previous = entry;
        if (nextCode + early >= (1 << width) && width < 12) ++width;
    }
    if (out.size() > maxOutput) out.resize(maxOutput);
    return out;
}

std::string PdfLZWDecodeFilter::decode(std::string_view data, const PdfDictionary* params, size_t maxOutput) {
    auto predictor = PdfPredictorParams::read(params);
    int earlyChange = params ? params->getInteger("EarlyChange", 1) : 1;
    std::string decoded = decodeLzw(data, earlyChange, predictedCeiling(predictor, maxOutput));
    if (!predictor.active()) return decoded;
    return applyPredictor(std::move(decoded), predictor, maxOutput);
}

} // namespace pdf
