/*
 * Implements the three device spaces and the shared CMYK-to-RGB conversion. Gray and RGB pass
 * values through with clamping, and their 8-bit row paths copy bytes directly. CMYK interpolates a
 * table of 16 corner colours, and its row path reuses the last converted pixel's result.
 */
#include "pdf/graphics/color/PdfDeviceColorSpaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pdf {

namespace {

// NaN maps to 0.
float clamp01(float v) {
    return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f;
}

// RGB at the corners of the CMYK unit cube, indexed by c*8 + m*4 + y*2 + k.
constexpr float kCmykCorners[16][3] = {
    {1, 1, 1},                   // 0 0 0 0
    {0.1373f, 0.1216f, 0.1255f}, // 0 0 0 1
    {1, 0.949f, 0},              // 0 0 1 0
    {0.1098f, 0.102f, 0},        // 0 0 1 1
    {0.9255f, 0, 0.549f},        // 0 1 0 0
    {0.1412f, 0, 0},             // 0 1 0 1
    {0.9294f, 0.1098f, 0.1412f}, // 0 1 1 0
    {0.1333f, 0, 0},             // 0 1 1 1
    {0, 0.6784f, 0.9373f},       // 1 0 0 0
    {0, 0.0588f, 0.1412f},       // 1 0 0 1
    {0, 0.651f, 0.3137f},        // 1 0 1 0
    {0, 0.0745f, 0},             // 1 0 1 1
    {0.1804f, 0.1922f, 0.5725f}, // 1 1 0 0
    {0, 0, 0.0078f},             // 1 1 0 1
    {0.2118f, 0.2119f, 0.2235f}, // 1 1 1 0
    {0, 0, 0},                   // 1 1 1 1
};

} // namespace

void PdfColorSpace::cmykToRgb(float c, float m, float y, float k, float rgb[3]) {
    // Each pair 2i and 2i + 1 differs only in the last axis still present, so every pass drops
    // that axis from the index: v is indexed c*4 + m*2 + y, w is c*2 + m, and u is c.
    c = clamp01(c), m = clamp01(m), y = clamp01(y), k = clamp01(k);
    // Multilinear interpolation, collapsing one axis at a time (k, then y, m, c).
    float v[8][3];
    for (int i = 0; i < 8; ++i)
        for (int ch = 0; ch < 3; ++ch)
            v[i][ch] = kCmykCorners[2 * i][ch] + k * (kCmykCorners[2 * i + 1][ch] - kCmykCorners[2 * i][ch]);
    float w[4][3];
    for (int i = 0; i < 4; ++i)
        for (int ch = 0; ch < 3; ++ch)
            w[i][ch] = v[2 * i][ch] + y * (v[2 * i + 1][ch] - v[2 * i][ch]);
    float u[2][3];
    for (int i = 0; i < 2; ++i)
        for (int ch = 0; ch < 3; ++ch)
            u[i][ch] = w[2 * i][ch] + m * (w[2 * i + 1][ch] - w[2 * i][ch]);
    for (int ch = 0; ch < 3; ++ch)
        rgb[ch] = clamp01(u[0][ch] + c * (u[1][ch] - u[0][ch]));
}

void PdfGrayDeviceColorSpace::toRgb(const float* c, float rgb[3]) const {
    rgb[0] = rgb[1] = rgb[2] = clamp01(c[0]);
}

void PdfGrayDeviceColorSpace::convertRow(const float* c, int n, uint8_t* out) const {
    for (int i = 0; i < n; ++i, out += 3)
        out[0] = out[1] = out[2] = colorToByte(c[i]);
}

void PdfGrayDeviceColorSpace::convertRow8(const uint8_t* s, int n, uint8_t* out) const {
    // With the default 0..1 decode, a gray sample is already its RGB byte.
    for (int i = 0; i < n; ++i, out += 3)
        out[0] = out[1] = out[2] = s[i];
}

void PdfRGBDeviceColorSpace::toRgb(const float* c, float rgb[3]) const {
    rgb[0] = clamp01(c[0]), rgb[1] = clamp01(c[1]), rgb[2] = clamp01(c[2]);
}

void PdfRGBDeviceColorSpace::convertRow(const float* c, int n, uint8_t* out) const {
    // Three floats per pixel, each converted to one byte.
    for (int i = 0; i < 3 * n; ++i)
        out[i] = colorToByte(c[i]);
}

void PdfRGBDeviceColorSpace::convertRow8(const uint8_t* s, int n, uint8_t* out) const {
    // RGB samples are already the output triples, 3 bytes per pixel.
    std::memcpy(out, s, size_t(n) * 3);
}

void PdfCMYKDeviceColorSpace::initialColor(float* c) const {
    // The initial colour is full black ink: C, M and Y at 0, K at 1.
    c[0] = c[1] = c[2] = 0, c[3] = 1;
}

void PdfCMYKDeviceColorSpace::toRgb(const float* c, float rgb[3]) const {
    cmykToRgb(c[0], c[1], c[2], c[3], rgb);
}

void PdfCMYKDeviceColorSpace::convertRow8(const uint8_t* s, int n, uint8_t* out) const {
    // Runs of equal pixels are common in CMYK images (flat areas); convert each run once.
    uint32_t last = 0;
    uint8_t lastRgb[3] = {255, 255, 255};
    for (int i = 0; i < n; ++i, s += 4, out += 3) {
        uint32_t key;
        // The four samples are compared as one 32-bit word; byte order does not matter because the
        // key is only tested for equality.
        std::memcpy(&key, s, 4);
        if (key != last) {
            last = key;
            // Full K (255) gives pure black without interpolation.
            if (s[3] == 255) {
                lastRgb[0] = lastRgb[1] = lastRgb[2] = 0;
            } else {
                float rgb[3];
                cmykToRgb(s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, s[3] / 255.0f, rgb);
                for (int ch = 0; ch < 3; ++ch)
                    lastRgb[ch] = colorToByte(rgb[ch]);
            }
        }
        out[0] = lastRgb[0], out[1] = lastRgb[1], out[2] = lastRgb[2];
    }
}

} // namespace pdf
