/*
 * Tests stream decoding: filter chains and their names, Flate, PNG and TIFF predictors, LZW,
 * ASCIIHex, ASCII85 and run-length, plus the shared output ceiling. Each test builds encoded
 * bytes, either with the local encoders (zlibCompress, pngEncode, tiffEncode, bytes) or with the
 * helpers from FilterTestUtil.h. It then passes a stream dictionary written as text, together with
 * those bytes, to decodeWith or applyFilterChain. Damaged or truncated input is expected to yield
 * the bytes decoded so far. Invalid headers, parameters or row tags are expected to yield empty
 * data.
 */
#include "FilterTestUtil.h"

#include "pdf/base/PdfUtils.h"
#include "pdf/base/filters/PdfFlateLZWDecodeFilter.h"
#include "pdf/base/filters/PdfPredictor.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace pdf;
using namespace pdf::testutil;

namespace {

// Uses the filter's own encoder, so the output is a zlib stream with a two-byte header; the header
// tests below rely on that when they cut or replace the first two bytes.
std::string zlibCompress(const std::string& s) {
    return PdfFlateDecodeFilter::encode(s);
}

// char(v) keeps the low byte, so values 128 to 255 become single raw bytes, for example
// bytes({0xFF}) is one byte 0xFF.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(char(v));
    return s;
}

// ---- chains and names ---------------------------------------------------------------------

TEST(FilterChain, NamesAbbreviationsAndUnknownFilters) {
    const std::string text = samplePattern(5000);
    const std::string z = zlibCompress(text);
    EXPECT_EQ(decodeWith("<</Filter /FlateDecode>>", z), text);
    // /Fl is the short name and a string value is accepted like a name; both select Flate.
    EXPECT_EQ(decodeWith("<</Filter /Fl>>", z), text);
    EXPECT_EQ(decodeWith("<</Filter (FlateDecode)>>", z), text);
    // Unknown names (an encryption filter's, a misspelling) pass the data on unchanged.
    EXPECT_EQ(decodeWith("<</Filter /Standard>>", "raw"), "raw");
    // /flatedecode in lower case is treated as unknown and passes "41>" through, so AHx then
    // decodes it to "A".
    EXPECT_EQ(decodeWith("<</Filter [/flatedecode /AHx]>>", "41>"), "A");
    // The Identity Crypt filter leaves the bytes as they are, and the null entry gives AHx no
    // parameters.
    EXPECT_EQ(decodeWith("<</Filter [/Crypt /AHx] /DecodeParms [<</Name /Identity>> null]>>", "41>"), "A");
    // The chain runs in array order.
    EXPECT_EQ(decodeWith("<</Filter [/AHx /Fl]>>", PdfUtils::toHex(z) + ">"), text);
    // A filter value that is neither a name nor a string is ignored.
    EXPECT_EQ(decodeWith("<</Filter 12>>", "raw"), "raw");
}

// Declared here because the next test uses it before its definition further down.
std::string pngEncode(const std::string& raw, size_t rowLength, size_t bpp, int type);

TEST(FilterChain, LastParameterEntryServesLaterFilters) {
    const std::string raw = samplePattern(600);
    // 600 bytes form 100 rows of 6; with Up (type 2) each row gets a tag byte, so 700 bytes go
    // into the compressor.
    const std::string once = zlibCompress(pngEncode(raw, 6, 1, 2));
    // The length of once is generally not a multiple of 6, so pngEncode pads its last row with
    // zeros; the outer decode yields once plus those zeros, and the inner Flate must still decode.
    const std::string twice = zlibCompress(pngEncode(once, 6, 1, 2));
    // A longer input gives whole rows; the second decode then has a zero-padded last row.
    std::string decoded = decodeWith(
        "<</Filter [/FlateDecode /FlateDecode] /DecodeParms [<</Predictor 12 /Columns 6>>]>>", twice);
    EXPECT_EQ(decoded.substr(0, raw.size()), raw);
    // A single parameter dictionary next to a filter array applies to none of them.
    EXPECT_EQ(decodeWith("<</Filter [/FlateDecode] /DecodeParms <</Predictor 12 /Columns 6>>>>", once),
              pngEncode(raw, 6, 1, 2));
}

TEST(FilterChain, AbortingFilterGivesEmptyDataToTheNext) {
    // The bad end marker "~x" makes A85 give empty data, and AHx then turns that empty input into
    // "".
    EXPECT_EQ(decodeWith("<</Filter [/A85 /AHx]>>", "87cURD]i~x>"), "");
}

// ---- Flate ----------------------------------------------------------------------------------

TEST(Flate, RoundTripAndDamagedInput) {
    const std::string text = samplePattern(200000);
    const std::string z = zlibCompress(text);
    // The second argument of inflate is the output ceiling; SIZE_MAX means no limit.
    EXPECT_TRUE(PdfFlateDecodeFilter::inflate(z, SIZE_MAX) == text);

    // Cut off in the middle: the bytes inflated so far.
    std::string cut = PdfFlateDecodeFilter::inflate(z.substr(0, z.size() / 2), SIZE_MAX);
    // Half of the compressed bytes should still yield more than a quarter of the text.
    EXPECT_GT(cut.size(), text.size() / 4);
    EXPECT_LT(cut.size(), text.size());
    EXPECT_TRUE(cut == text.substr(0, cut.size()));

    // Corrupt in the middle: what came before the damage is kept.
    std::string bad = z;
    // Overwrites 64 bytes in the middle of the stream with 0xFF.
    for (size_t i = bad.size() / 2; i < bad.size() / 2 + 64; ++i)
        bad[i] = char(0xFF);
    std::string partial = PdfFlateDecodeFilter::inflate(bad, SIZE_MAX);
    // Asserted first so that the prefix comparison below only runs when there is enough output to
    // compare.
    ASSERT_GT(partial.size(), text.size() / 3);
    EXPECT_TRUE(partial.compare(0, text.size() / 3, text, 0, text.size() / 3) == 0);

    // A wrong checksum still gives all the data.
    std::string badSum = z;
    // The last four bytes of a zlib stream are its Adler-32 checksum, so this changes only the
    // checksum.
    badSum.back() ^= 0x55;
    EXPECT_TRUE(PdfFlateDecodeFilter::inflate(badSum, SIZE_MAX) == text);

    // The output ceiling is honoured.
    EXPECT_EQ(PdfFlateDecodeFilter::inflate(z, 1000), text.substr(0, 1000));
}

TEST(Flate, InvalidHeadersGiveEmptyData) {
    const std::string z = zlibCompress("hello hello hello");
    struct Row {
        const char* name;
        std::string data;
    } rows[] = {
        {"empty", ""},
        {"one byte", z.substr(0, 1)},
        {"header only", z.substr(0, 2)},
        {"raw deflate", z.substr(2)},
        {"bad check bits", std::string(1, z[0]) + char(z[1] ^ 1) + z.substr(2)},
        {"preset dictionary", bytes({0x78, 0xBB}) + z.substr(2)},
        {"window too large", bytes({0x88, 0x98}) + z.substr(2)},
    };
    // For 0x78 0xBB, 0x78BB = 30907 = 997 × 31, so the check passes and only the preset-dictionary
    // bit (0x20) makes it invalid. For 0x88 0x98, 0x8898 = 34968 = 1128 × 31, and CINFO 8 asks for
    // a 64 KiB window.
    for (auto& r : rows)
        EXPECT_EQ(PdfFlateDecodeFilter::inflate(r.data, SIZE_MAX), "") << r.name;
}

// ---- predictors -----------------------------------------------------------------------------

// The PNG filters of ISO/IEC 15948 applied to rows of raw data.
std::string pngEncode(const std::string& raw, size_t rowLength, size_t bpp, int type) {
    std::string out;
    // The previous row starts as zeros, so for the first row Up and Paeth see b = c = 0.
    std::string prev(rowLength, '\0');
    for (size_t r = 0; r * rowLength < raw.size(); ++r) {
        std::string row = raw.substr(r * rowLength, rowLength);
        // A short last row is padded with zeros before it is encoded.
        row.resize(rowLength, '\0');
        out.push_back(char(type));
        for (size_t i = 0; i < rowLength; ++i) {
            // a is the byte bpp places to the left, b the byte above and c the byte above-left; a
            // and c are 0 for the first bpp bytes.
            int a = i >= bpp ? uint8_t(row[i - bpp]) : 0, b = uint8_t(prev[i]),
                c = i >= bpp ? uint8_t(prev[i - bpp]) : 0;
            int predicted = 0;
            switch (type) {
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                // Average uses integer division, so (5 + 2) / 2 = 3.
                predicted = (a + b) / 2;
                break;
            case 4: {
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                // Paeth breaks ties in the order a, b, c.
                predicted = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
                break;
            }
            // Type 0 and any other tag leave the bytes unchanged (predicted stays 0).
            default:
                break;
            }
            // The subtraction wraps modulo 256 through the char conversion.
            out.push_back(char(uint8_t(row[i]) - predicted));
        }
        // The next row predicts from this raw row, not from its encoded bytes.
        prev = row;
    }
    return out;
}

TEST(Predictor, PngRowTypesRoundTrip) {
    struct Row {
        int colors, bpc, columns;
    } shapes[] = {{3, 8, 17}, {1, 8, 1}, {4, 16, 5}, {1, 1, 21}, {2, 4, 9}, {32, 8, 2}};
    for (auto& s : shapes) {
        // For example {3, 8, 17} gives 408 bits = 51 bytes, and {1, 1, 21} gives (21 + 7) / 8 = 3
        // bytes.
        size_t rowLength = (size_t(s.columns) * s.colors * s.bpc + 7) / 8;
        // Samples smaller than a byte still use a distance of 1: {2, 4, 9} gives 8 / 8 = 1, and
        // {1, 1, 21} gives max(1, 0) = 1.
        size_t bpp = std::max(1, s.colors * s.bpc / 8);
        const std::string raw = samplePattern(rowLength * 7, s.columns);
        for (int type = 0; type <= 4; ++type) {
            // Predictors 10 to 14 all mean PNG prediction; the decoder must follow each row's own
            // tag.
            std::string dict = "<</Filter /FlateDecode /DecodeParms <</Predictor " +
                               std::to_string(10 + type) + " /Colors " + std::to_string(s.colors) +
                               " /BitsPerComponent " + std::to_string(s.bpc) + " /Columns " +
                               std::to_string(s.columns) + ">>>>";
            EXPECT_EQ(decodeWith(dict, zlibCompress(pngEncode(raw, rowLength, bpp, type))), raw)
                << "colors " << s.colors << " bpc " << s.bpc << " type " << type;
        }
    }
}

TEST(Predictor, PngRowsMixTypesAndShortLastRowIsZeroFilled) {
    // Rows of 3 bytes: type 1 (Sub), type 2 (Up), then a short row of type 0.
    std::string encoded = bytes({1, 10, 5, 5, 2, 1, 1, 1, 0, 9});
    // Traced with 3-byte rows: Sub gives 10, 15, 20; Up gives 11, 16, 21; the lone 9 is
    // zero-filled to 9, 0, 0.
    EXPECT_EQ(decodeWith("<</Filter /Fl /DecodeParms <</Predictor 15 /Columns 3>>>>", zlibCompress(encoded)),
              bytes({10, 15, 20, 11, 16, 21, 9, 0, 0}));
}

TEST(Predictor, UnknownPngRowTypeGivesEmptyData) {
    // The second row's tag 5 is not a PNG type, so the whole result is empty.
    std::string encoded = bytes({0, 1, 2, 5, 1, 2});
    EXPECT_EQ(decodeWith("<</Filter /Fl /DecodeParms <</Predictor 12 /Columns 2>>>>", zlibCompress(encoded)),
              "");
}

// TIFF predictor 2: each sample is stored as the difference to the previous sample of the same
// colour component in its row.
std::string tiffEncode(const std::string& raw, int colors, int bpc, int columns) {
    size_t rowLength = (size_t(columns) * colors * bpc + 7) / 8;
    std::string out = raw;
    for (size_t start = 0; start < raw.size(); start += rowLength) {
        auto sample = [&](const std::string& s, int i) -> unsigned {
            // 16-bit samples are big-endian byte pairs.
            if (bpc == 16) return (uint8_t(s[start + 2 * i]) << 8) | uint8_t(s[start + 2 * i + 1]);
            size_t bit = size_t(i) * bpc;
            // Smaller samples are packed from the high bit down; with bpc 4, sample 1 starts at
            // bit 4, so its shift is 8 − 4 − 4 = 0.
            return (uint8_t(s[start + bit / 8]) >> (8 - bpc - bit % 8)) & ((1u << bpc) - 1);
        };
        auto put = [&](int i, unsigned v) {
            if (bpc == 16) {
                out[start + 2 * i] = char(v >> 8);
                out[start + 2 * i + 1] = char(v);
                return;
            }
            size_t bit = size_t(i) * bpc;
            int shift = int(8 - bpc - bit % 8);
            unsigned mask = ((1u << bpc) - 1) << shift;
            // Only the sample's bits are replaced, so row padding bits stay as they were in raw.
            out[start + bit / 8] = char((uint8_t(out[start + bit / 8]) & ~mask) | ((v << shift) & mask));
        };
        // The first colors samples of a row have no left neighbour of their component and are kept
        // as they are.
        for (int i = columns * colors - 1; i >= colors; --i)
            put(i, (sample(raw, i) - sample(raw, i - colors)) & ((1u << bpc) - 1));
    }
    return out;
}

TEST(Predictor, TiffAllBitDepthsRoundTrip) {
    for (int bpc : {1, 2, 4, 8, 16}) {
        for (int colors : {1, 3}) {
            int columns = 13;
            size_t rowLength = (size_t(columns) * colors * bpc + 7) / 8;
            std::string raw = samplePattern(rowLength * 5, bpc * 10 + colors);
            // With 13 columns, 1 colour and bpc 1 there are 13 bits, so 2-byte rows; the mask 0xFF
            // << 5 keeps the 5 used bits of the last byte and clears 3 padding bits.
            if ((columns * colors * bpc) % 8) {
                // Padding bits at the end of each row are left as they are.
                for (size_t r = 0; r < 5; ++r)
                    raw[r * rowLength + rowLength - 1] &= char(0xFF << (8 - (columns * colors * bpc) % 8));
            }
            std::string dict = "<</Filter /FlateDecode /DecodeParms <</Predictor 2 /Colors " +
                               std::to_string(colors) + " /BitsPerComponent " + std::to_string(bpc) +
                               " /Columns " + std::to_string(columns) + ">>>>";
            std::string decoded = decodeWith(dict, zlibCompress(tiffEncode(raw, colors, bpc, columns)));
            for (size_t r = 0; r < 5; ++r) {
                size_t usedBits = size_t(columns) * colors * bpc;
                // Only whole bytes are compared (13 bits compare 1 byte), so the partly used last
                // byte is not checked.
                std::string want = raw.substr(r * rowLength, usedBits / 8);
                EXPECT_EQ(decoded.substr(r * rowLength, usedBits / 8), want)
                    << "bpc " << bpc << " colors " << colors;
            }
        }
    }
}

TEST(Predictor, InvalidParametersGiveEmptyData) {
    const std::string z = zlibCompress(bytes({0, 1, 2, 0, 3, 4}));
    // Colors must lie in 1 to 32, Columns must be positive and not huge, and BitsPerComponent must
    // be one of 1, 2, 4, 8 or 16.
    const char* bad[] = {
        "<</Predictor 12 /Colors 0 /Columns 2>>",
        "<</Predictor 12 /Colors 33 /Columns 2>>",
        "<</Predictor 12 /Columns 0>>",
        "<</Predictor 12 /Columns -4>>",
        "<</Predictor 12 /Columns 2000000000>>",
        "<</Predictor 2 /BitsPerComponent 3 /Columns 2>>",
        "<</Predictor 11 /BitsPerComponent 0 /Columns 2>>",
    };
    for (const char* p : bad)
        EXPECT_EQ(decodeWith(std::string("<</Filter /Fl /DecodeParms ") + p + ">>", z), "") << p;
    // Without a predictor the same parameters are irrelevant.
    EXPECT_EQ(decodeWith("<</Filter /Fl /DecodeParms <</Predictor 1 /Colors 0>>>>", z).size(), 6u);
}

TEST(Predictor, ParametersWriteBackTheirNonDefaults) {
    PdfParser parser("<</Predictor 12 /Columns 5 /Colors 3 /BitsPerComponent 8>>");
    auto params = PdfPredictorParams::read(parser.readDictionary().get());
    PdfDictionary written;
    params.write(written);
    EXPECT_EQ(written.getInteger("Predictor"), 12);
    EXPECT_EQ(written.getInteger("Columns"), 5);
    EXPECT_EQ(written.getInteger("Colors"), 3);
    // 8 is the default bit depth, so write leaves it out.
    EXPECT_FALSE(written.contains("BitsPerComponent"));
}

// ---- LZW ------------------------------------------------------------------------------------

TEST(Lzw, StandardExample) {
    // ISO 32000-1 §7.4.4.2, Example 2.
    EXPECT_EQ(
        decodeWith("<</Filter /LZWDecode>>", bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01})),
        "-----A---B");
}

TEST(Lzw, RoundTripsWithBothEarlyChangeSettings) {
    std::string inputs[] = {samplePattern(30000), std::string(20000, 'a'), samplePattern(3) + "abababababab"};
    for (auto& input : inputs) {
        // The second argument of lzwEncode matches /EarlyChange, which defaults to 1.
        EXPECT_EQ(decodeWith("<</Filter /LZWDecode>>", lzwEncode(input, 1)), input);
        EXPECT_EQ(decodeWith("<</Filter /LZWDecode /DecodeParms <</EarlyChange 0>>>>", lzwEncode(input, 0)),
                  input);
        // Truncated input: what was decoded so far.
        std::string encoded = lzwEncode(input, 1);
        std::string part = decodeWith("<</Filter /LZWDecode>>", encoded.substr(0, encoded.size() / 2));
        EXPECT_FALSE(part.empty());
        EXPECT_EQ(part, input.substr(0, part.size()));
    }
}

TEST(Lzw, CodeBeyondTheTableStopsDecoding) {
    // 9-bit codes: clear, 'A', then 300 (undefined), then 'B'.
    std::string encoded;
    uint32_t buf = 0;
    int bits = 0;
    // Code 300 is undefined: after a clear and one literal, the next table entry would be 258.
    // Decoding stops there, so 'B' and the end code 257 are never read.
    for (int code : {256, 65, 300, 66, 257}) {
        buf = (buf << 9) | code;
        bits += 9;
        while (bits >= 8) {
            // Codes are packed from the most significant bit; only the low bits of buf matter, so
            // bits shifted out of the top are harmless.
            encoded.push_back(char(buf >> (bits - 8)));
            bits -= 8;
        }
    }
    // 45 bits give 5 whole bytes, and the remaining 5 bits are left-aligned into a sixth byte.
    encoded.push_back(char(buf << (8 - bits)));
    EXPECT_EQ(decodeWith("<</Filter /LZWDecode>>", encoded), "A");
}

// ---- ASCII and run-length filters ----------------------------------------------------------

TEST(AsciiFilters, HexCases) {
    struct Row {
        const char* input;
        std::string expected;
    } rows[] = {
        {"41 42\n4a4B>", "ABJK"}, {"414>", "A@"}, {"41>43", "A"}, {"41x43", "A"}, {"4", "@"}, {">", ""},
    };
    // An odd final digit is padded with 0 ("4" gives 0x40, '@'), a non-hex character or ">" ends
    // the data, and whitespace and mixed case are accepted.
    for (auto& r : rows)
        EXPECT_EQ(decodeWith("<</Filter /ASCIIHexDecode>>", r.input), r.expected) << r.input;
}

TEST(AsciiFilters, Ascii85Cases) {
    struct Row {
        const char* input;
        std::string expected;
    } rows[] = {
        {"87cURD]i,\"Ebo80~>", "Hello World!"},
        {"87cUR D]i\n,\"Ebo80", "Hello World!"}, // whitespace, no end marker
        {"z~>", std::string(4, '\0')},
        {"87z cURD~>", "Hell"}, // "z" inside a group is ignored
        {"87~>", "H"},          // two characters give one byte
        {"8~>", ""},
        {"87cURD]i~ \n>tail", "Hello "},
        {"87cURD]i~x>", ""},             // a bad end marker aborts
        {"s8W-!~>", "\xFF\xFF\xFF\xFF"}, // the largest group
        {"uuuuu~>", "\xFF\xFF\xFF\xFF"}, // beyond 32 bits: capped
    };
    // A final group of n characters gives n − 1 bytes, so one character gives none; whitespace
    // between "~" and ">" is accepted and what follows ">" is ignored.
    for (auto& r : rows)
        EXPECT_EQ(decodeWith("<</Filter /A85>>", r.input), r.expected) << r.input;
    std::string sample = samplePattern(999) + std::string(8, '\0');
    EXPECT_EQ(decodeWith("<</Filter /A85>>", ascii85Encode(sample)), sample);
}

TEST(AsciiFilters, RunLengthCases) {
    struct Row {
        std::string input;
        std::string expected;
    } rows[] = {
        {bytes({2, 'a', 'b', 'c', 254, 'x', 128, 0, 'z'}), "abcxxx"},
        {bytes({255, 'q'}), "qq"},
        {bytes({129, 'q'}), std::string(128, 'q')},
        {bytes({4, 'a', 'b'}), "ab"}, // ends inside a literal run
        {bytes({200}), ""},           // ends before the repeated byte
    };
    for (auto& r : rows)
        EXPECT_EQ(decodeWith("<</Filter /RL>>", r.input), r.expected);
    std::string sample = samplePattern(5000) + std::string(1000, 'k');
    EXPECT_EQ(decodeWith("<</Filter /RunLengthDecode>>", runLengthEncode(sample)), sample);
}

TEST(AllFilters, OutputNeverExceedsTheCeiling) {
    const std::string big(100000, 'a');
    struct Row {
        const char* dict;
        std::string data;
    } rows[] = {
        {"<</Filter /Fl>>", zlibCompress(big)},
        {"<</Filter /Fl /DecodeParms <</Predictor 12 /Columns 100>>>>",
         zlibCompress(pngEncode(big, 100, 1, 2))},
        {"<</Filter /Fl /DecodeParms <</Predictor 2 /Columns 100>>>>", zlibCompress(big)},
        {"<</Filter /LZW>>", lzwEncode(big, 1)},
        {"<</Filter /AHx>>", std::string(4000, '4')},
        {"<</Filter /A85>>", std::string(4000, 'z')},
        {"<</Filter /RL>>", std::string(4000, char(129))},
        {"<</Filter /DCT>>", big},
    };
    for (auto& r : rows) {
        // Every row decodes to far more than 777 bytes (for example 4000 'z' expand to 16000), so
        // each one must stop at the ceiling. Even /DCT, whose data here is only 'a' bytes, must
        // yield between 601 and 777 bytes.
        std::string out = decodeWith(r.dict, r.data, 777);
        EXPECT_LE(out.size(), 777u) << r.dict;
        EXPECT_GT(out.size(), 600u) << r.dict;
    }
}

TEST(AllFilters, ImageFiltersStopTheChainWhenAsked) {
    PdfParser parser("<</Filter [/AHx /DCTDecode /FlateDecode] /DecodeParms [null <</ColorTransform 0>>]>>");
    auto dict = parser.readDictionary();
    // With the last argument true, the chain stops before the image filter and hands back the data
    // decoded so far.
    auto result = applyFilterChain(*dict, "4142>", 1000, true);
    EXPECT_EQ(result.data, "AB");
    ASSERT_EQ(result.remainingFilters.size(), 2u);
    // The filters and their parameters that were not applied come back in order, so the DCT
    // entry's parameters are the first remaining ones.
    EXPECT_EQ(result.remainingFilters[0], "DCTDecode");
    ASSERT_TRUE(result.remainingParams[0]);
    EXPECT_EQ(result.remainingParams[0]->getInteger("ColorTransform"), 0);
    // With false the chain goes on past DCTDecode, and the following Flate step gives empty data.
    EXPECT_EQ(applyFilterChain(*dict, "4142>", 1000, false).data.size(), 0u); // Flate of "AB" is invalid
}

} // namespace
