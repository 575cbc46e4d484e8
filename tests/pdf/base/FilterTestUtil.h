// Small encoders and helpers shared by the filter tests.
#pragma once

#include "pdf/base/PdfParser.h"
#include "pdf/base/filters/PdfFilter.h"

#include <map>
#include <string>
#include <vector>

namespace pdf::testutil {

// Decodes data through the filter chain that a dictionary written in PDF syntax describes.
inline std::string decodeWith(const std::string& dictionary, const std::string& data,
                              size_t maxOutput = size_t(1) << 30) {
    PdfParser parser(dictionary);
    // Structure mode, so the dictionary may hold references and stream syntax; no resolver is
    // given, so nothing is looked up.
    parser.setResolver(nullptr, true);
    auto dict = parser.readDictionary();
    // maxOutput, 1 << 30 bytes unless given, goes to the chain unchanged, and only the decoded
    // bytes of the result are returned.
    return applyFilterChain(*dict, data, maxOutput).data;
}

// A deterministic byte pattern that compresses somewhat but not trivially.
inline std::string samplePattern(size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // When (x >> 16) % 7 is zero, about one byte in seven, a byte taken from the state is
        // written; otherwise a letter from 'a' to 'e' that changes every 13 positions: i = 0..12
        // give 'a', 13..25 give 'b', and i = 65 wraps back to 'a'.
        s[i] = char((x >> 16) % 7 == 0 ? (x >> 8) : 'a' + (i / 13) % 5);
    }
    return s;
}

// LZW as ISO 32000-1 §7.4.4.2 describes it; clears the table before it fills.
inline std::string lzwEncode(const std::string& input, int earlyChange) {
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    int width = 9;
    // Appends the code most significant bit first at the current width and flushes whole bytes. At
    // most 7 + 12 bits are pending, and older bits left in buffer are cut off by the char
    // conversion.
    auto emit = [&](int code) {
        buffer = (buffer << width) | uint32_t(code);
        bits += width;
        while (bits >= 8) {
            out.push_back(char(buffer >> (bits - 8)));
            bits -= 8;
        }
    };
    std::map<std::string, int> table;
    auto reset = [&] {
        table.clear();
        for (int i = 0; i < 256; ++i)
            table[std::string(1, char(i))] = i;
    };
    reset();
    int next = 258;
    // The decoder defines each entry one code later than the encoder, hence "next - 1".
    auto adjustWidth = [&] {
        // The width grows once the decoder's next entry reaches 2^width, one code sooner with
        // earlyChange 1. Adding entry 511 (next = 512) gives 511 + 1 >= 512 and width 10, while
        // with earlyChange 0 this waits for next = 513. The width stops at 12.
        while (width < 12 && next - 1 + earlyChange >= (1 << width))
            ++width;
    };
    emit(256);
    std::string w;
    for (char c : input) {
        std::string wc = w + c;
        if (table.count(wc)) {
            w = wc;
            continue;
        }
        emit(table[w]);
        table[wc] = next++;
        adjustWidth();
        w = std::string(1, c);
        // Near 4096 entries the pending single byte is flushed before the clear code, because the
        // decoder forgets its table at the clear. Every piece of encoder state then restarts as at
        // the beginning.
        if (next >= 4000) {
            emit(table[w]);
            w.clear();
            emit(256);
            reset();
            next = 258;
            width = 9;
        }
    }
    if (!w.empty()) {
        emit(table[w]);
        // The decoder adds one entry after reading the last code, so the width may step up before
        // end-of-data is written.
        ++next;
        adjustWidth();
    }
    emit(257);
    if (bits > 0) out.push_back(char(buffer << (8 - bits)));
    return out;
}

inline std::string ascii85Encode(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); i += 4) {
        size_t n = std::min<size_t>(4, in.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
            v = (v << 8) | (k < n ? uint8_t(in[i + k]) : 0);
        // 'z' stands only for a full group of four zero bytes; a shorter zero group is written as
        // digits.
        if (v == 0 && n == 4) {
            out.push_back('z');
            continue;
        }
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = char('!' + v % 85);
            v /= 85;
        }
        // A group of n bytes writes n + 1 digits: "A" gives v = 0x41000000 and only its first two
        // digits.
        out.append(group, n + 1);
    }
    return out + "~>";
}

inline std::string runLengthEncode(const std::string& in) {
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        size_t run = 1;
        while (i + run < in.size() && run < 128 && in[i + run] == in[i])
            ++run;
        if (run >= 2) {
            // The length byte is 257 - run, so a run of 2 gives 255 and a run of 128 gives 129.
            out.push_back(char(257 - run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        size_t lit = 1;
        // The literal stops before a byte that begins a pair: "abcc" gives the literal "ab" with
        // length byte 1, then 255 and 'c'.
        while (i + lit < in.size() && lit < 128 &&
               !(i + lit + 1 < in.size() && in[i + lit] == in[i + lit + 1]))
            ++lit;
        out.push_back(char(lit - 1));
        out.append(in, i, lit);
        i += lit;
    }
    return out + char(128);
}

} // namespace pdf::testutil
