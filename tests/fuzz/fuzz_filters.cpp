// Drives every decoding filter with arbitrary data. The first byte picks the filter and the
// next three its decode parameters; the rest is the encoded data.
#include "pdf/base/PdfObjects.h"
#include "pdf/base/filters/PdfFilter.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // Four header bytes are needed before any data.
    if (size < 4) return 0;
    // Eight names, so the pick modulo 8 reaches each one.
    static const char* const kFilters[] = {
        "FlateDecode",     "LZWDecode",      "ASCIIHexDecode", "ASCII85Decode",
        "RunLengthDecode", "CCITTFaxDecode", "DCTDecode",      "Fl"};
    const uint8_t pick = bytes[0], a = bytes[1], b = bytes[2], c = bytes[3];
    const std::string filter = kFilters[pick % 8];
    auto params = pdf::makeRef<pdf::PdfDictionary>();
    if (filter == "CCITTFaxDecode") {
        // K runs from -2 to 2; Columns spans b * 8 - 4 upwards, e.g. b = 0 and c = 0 gives -4, so
        // zero and negative widths occur.
        params->setInteger("K", int(a % 5) - 2);
        params->setInteger("Columns", int(b) * 8 + (c & 7) - 4);
        // Rows is only set when bit 0x08 of c is, ranging from 0 to 15 * 3 = 45.
        if (c & 0x08) params->setInteger("Rows", int(c >> 4) * 3);
        params->setBoolean("EncodedByteAlign", (c & 0x10) != 0);
        // Bits 0x08 and 0x10 of the pick are not used by the filter choice, so they can set these
        // flags.
        params->setBoolean("BlackIs1", (pick & 0x08) != 0);
        params->setBoolean("EndOfBlock", (pick & 0x10) == 0);
    } else {
        // The list includes 0 and 9 alongside the usual predictors, and Colors spans -1 to 34.
        static const int kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15, 9, 0};
        params->setInteger("Predictor", kPredictors[a % 10]);
        params->setInteger("Colors", int(b % 36) - 1);
        static const int kBits[] = {1, 2, 4, 8, 16, 3, 0, 32};
        // The top three bits of b choose among eight widths, including 0, 3 and 32.
        params->setInteger("BitsPerComponent", kBits[b >> 5]);
        // Columns spans -2 to 253, or 4998 to 5253 when the pick's top bit is set.
        params->setInteger("Columns", int(c) - 2 + ((pick & 0x80) ? 5000 : 0));
        params->setInteger("EarlyChange", (pick >> 3) & 1);
    }
    auto dict = pdf::makeRef<pdf::PdfDictionary>();
    dict->setName("Filter", filter);
    dict->set("DecodeParms", params);
    std::string data(reinterpret_cast<const char*>(bytes + 4), size - 4);
    // The chain is limited to 1 << 20 bytes of output; a larger result traps so the fuzzer reports
    // it as a crash.
    std::string out = pdf::applyFilterChain(*dict, data, 1 << 20).data;
    if (out.size() > (1 << 20)) __builtin_trap();
    return 0;
}
