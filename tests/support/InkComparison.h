// Comparing a page we drew with a reference renderer's picture of it, measured in ink: the pixels
// that are not (near) white. A reference ink pixel is missed when no pixel of ours within one
// pixel of it is ink (anti-aliasing and hinting move edges by a pixel), or, where the reference is
// solid (a dark channel: not an anti-aliased edge), when none of them has about its colour. An ink
// pixel of ours is extra when the same holds the other way round. A page fails when either share is too
// large over the whole page, or when one small square of the page holds too many missed or extra
// pixels (a missing word on a full page is little of its ink, but all of one square's).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // 3 bytes a pixel, rows without padding

    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// A binary PPM (P6, maxval 255), as pdftoppm writes it.
inline bool readPpm(const std::string& path, RgbImage& img) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> img.width >> img.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || img.width <= 0 || img.height <= 0) return false;
    img.rgb.resize(size_t(img.width) * img.height * 3);
    in.read(reinterpret_cast<char*>(img.rgb.data()), std::streamsize(img.rgb.size()));
    return bool(in);
}

// Premultiplied ARGB32 rows (the renderer's bitmap) composited over white.
inline RgbImage fromArgb(const uint8_t* pixels, int width, int height, int stride) {
    RgbImage img;
    img.width = width;
    img.height = height;
    img.rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p;
            std::memcpy(&p, pixels + size_t(y) * stride + size_t(x) * 4, 4);
            unsigned white = 255 - (p >> 24);
            uint8_t* out = &img.rgb[(size_t(y) * width + x) * 3];
            out[0] = uint8_t(std::min(255u, ((p >> 16) & 255) + white));
            out[1] = uint8_t(std::min(255u, ((p >> 8) & 255) + white));
            out[2] = uint8_t(std::min(255u, (p & 255) + white));
        }
    }
    return img;
}

struct InkLimits {
    int inkLevel = 48;           // a pixel is ink when a channel is darker than white by more than this
    int solidLevel = 128;        // a pixel is solid when a channel is darker than this
    int colourTolerance = 96;    // two pixels have about one colour when no channel differs by more
    double maxMissed = 0.03;     // share of the reference's ink we may miss
    double maxExtra = 0.03;      // share of our ink the reference does not have
    int minCount = 40;           // fewer missed or extra pixels than this pass whatever their share
    int square = 32;             // side of the squares the local check counts in
    int minInSquare = 40;        // a square with fewer missed or extra pixels passes
    double maxSquareShare = 0.2; // share of a square's ink that may be missed or extra
};

// The square of a page where most of the ink is unmatched (among squares with enough of it).
struct WorstSquare {
    int unmatched = 0, ink = 0;
    double share() const { return ink ? double(unmatched) / ink : 0; }
};

struct InkDifference {
    long referenceInk = 0, ourInk = 0;
    long missed = 0, extra = 0;
    WorstSquare worstMissed, worstExtra;

    double missedShare() const { return referenceInk ? double(missed) / double(referenceInk) : 0; }
    double extraShare() const { return ourInk ? double(extra) / double(ourInk) : 0; }
    bool passes(const InkLimits& limits) const {
        // A page without ink on either side has nothing to miss.
        return (missedShare() <= limits.maxMissed || missed < limits.minCount) &&
               (extraShare() <= limits.maxExtra || extra < limits.minCount) &&
               worstMissed.share() <= limits.maxSquareShare && worstExtra.share() <= limits.maxSquareShare &&
               !(referenceInk > 0 && ourInk == 0) && !(ourInk > 0 && referenceInk == 0);
    }
};

namespace detail {

inline bool isInk(const uint8_t* p, const InkLimits& limits) {
    return std::min({p[0], p[1], p[2]}) < 255 - limits.inkLevel;
}

inline bool isSolid(const uint8_t* p, const InkLimits& limits) {
    return std::min({p[0], p[1], p[2]}) < limits.solidLevel;
}

// Ink pixels of `a` that have no match within one pixel in `b`, counted over the whole page and
// per square.
inline void unmatchedInk(const RgbImage& a, const RgbImage& b, int w, int h, const InkLimits& limits,
                         long& ink, long& unmatched, WorstSquare& worst) {
    const int squaresX = (w + limits.square - 1) / limits.square;
    std::vector<WorstSquare> perSquare(size_t(squaresX) * ((h + limits.square - 1) / limits.square));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = a.at(x, y);
            if (!isInk(p, limits)) continue;
            ++ink;
            WorstSquare& square = perSquare[size_t(y / limits.square) * squaresX + x / limits.square];
            ++square.ink;
            const bool solid = isSolid(p, limits);
            bool matched = false;
            for (int dy = -1; dy <= 1 && !matched; ++dy) {
                for (int dx = -1; dx <= 1 && !matched; ++dx) {
                    int bx = x + dx, by = y + dy;
                    if (bx < 0 || by < 0 || bx >= b.width || by >= b.height) continue;
                    const uint8_t* q = b.at(bx, by);
                    matched =
                        isInk(q, limits) && (!solid || (std::abs(p[0] - q[0]) <= limits.colourTolerance &&
                                                        std::abs(p[1] - q[1]) <= limits.colourTolerance &&
                                                        std::abs(p[2] - q[2]) <= limits.colourTolerance));
                }
            }
            if (!matched) {
                ++unmatched;
                ++square.unmatched;
            }
        }
    }
    for (const WorstSquare& square : perSquare)
        if (square.unmatched >= limits.minInSquare && square.share() > worst.share()) worst = square;
}

} // namespace detail

// Compares the common area of the two pictures (their sizes may differ by a rounded pixel).
inline InkDifference compareInk(const RgbImage& reference, const RgbImage& ours,
                                const InkLimits& limits = {}) {
    InkDifference d;
    int w = std::min(reference.width, ours.width), h = std::min(reference.height, ours.height);
    detail::unmatchedInk(reference, ours, w, h, limits, d.referenceInk, d.missed, d.worstMissed);
    detail::unmatchedInk(ours, reference, w, h, limits, d.ourInk, d.extra, d.worstExtra);
    return d;
}

} // namespace testsupport
