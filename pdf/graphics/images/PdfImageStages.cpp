/*
 * Carries decoded rows through the last steps before a bitmap. PdfDecodeImageScanlineSource maps
 * each byte through a per-component decode table. It then either writes the result directly, looks
 * it up in a 256-entry RGB palette built once, or converts a row of floats through the colour
 * model. Any source alpha byte is copied after the colour. PdfColorKeyImageScanlineSource appends
 * a key-derived alpha byte to 8-bit rows. composeImage and composeMask pull rows from these
 * sources top to bottom and write premultiplied ARGB32 or A8 pixels.
 */
#include "pdf/graphics/images/PdfImageStages.h"

#include "pdf/base/PdfException.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pdf {

namespace {
inline uint8_t clampByte(double v) {
    // NaN and values up to 0 give 0, values from 1 give 255, and values in between round, so 0.5
    // becomes 128.
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return uint8_t(v * 255.0 + 0.5);
}
inline uint8_t luminance(const uint8_t* rgb) {
    // The weights sum to 256, so white (255, 255, 255) stays 255.
    return uint8_t((rgb[0] * 77 + rgb[1] * 151 + rgb[2] * 28 + 128) >> 8);
}
inline uint32_t premultiply(uint32_t c, uint32_t a) {
    // Rounded c * a / 255 without a division: 255 with alpha 128 gives 128, and 255 with alpha 255
    // gives 255.
    uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
}
} // namespace

PdfDecodeImageScanlineSource::PdfDecodeImageScanlineSource(PdfScanlineSourcePtr source,
                                                           const PdfImageColorModel* model,
                                                           std::vector<double> decode, bool singleChannel)
    : PdfImageScanlineSourceDecorator(std::move(source)), m_model(model) {
    // The alpha byte is not a colour component. Without a model there is one component, the
    // stencil value.
    m_inComponents = m_source->componentCount() - (m_source->hasAlpha() ? 1 : 0);
    int modelComponents = model ? model->componentCount() : 1;
    if (m_inComponents < modelComponents || m_inComponents <= 0) pdfAbort();
    // A missing or short decode array becomes [0, 1] for every component, the identity mapping.
    if (int(decode.size()) < modelComponents * 2) {
        decode.clear();
        for (int c = 0; c < modelComponents; ++c) {
            decode.push_back(0);
            decode.push_back(1);
        }
    }
    m_floatLut.resize(modelComponents);
    m_byteLut.resize(modelComponents);
    for (int c = 0; c < modelComponents; ++c) {
        double d0 = decode[c * 2], d1 = decode[c * 2 + 1];
        if (!std::isfinite(d0)) d0 = 0;
        if (!std::isfinite(d1)) d1 = 1;
        // Byte b maps to d0 + b/255 * (d1 - d0). With decode [1, 0], byte 0 gives 1.0 (255) and
        // byte 255 gives 0, which inverts the samples.
        for (int b = 0; b < 256; ++b) {
            double v = d0 + b / 255.0 * (d1 - d0);
            m_floatLut[c][b] = float(v);
            m_byteLut[c][b] = clampByte(v);
        }
    }
    // Gray, and RGB when three channels are wanted, only need the byte table. Other models, and
    // RGB reduced to one channel, go through convertRow.
    auto kind = model ? model->kind() : PdfImageColorModel::Kind::Gray;
    m_luminance = false;
    if (kind == PdfImageColorModel::Kind::Gray) {
        m_mode = Mode::ByteLut;
        m_outComponents = 1;
    } else if (kind == PdfImageColorModel::Kind::Rgb && !singleChannel) {
        m_mode = Mode::ByteLut;
        m_outComponents = 3;
    } else {
        m_outComponents = singleChannel ? 1 : 3;
        m_luminance = singleChannel;
        // With one component there are only 256 possible inputs, so all of them are converted once
        // here instead of per row.
        if (modelComponents == 1) {
            m_mode = Mode::Palette;
            m_palette.resize(256 * 3);
            model->convertRow(m_floatLut[0].data(), 256, m_palette.data());
        } else {
            m_mode = Mode::Float;
            m_floats.resize(size_t(width()) * modelComponents);
            m_rgb.resize(size_t(width()) * 3);
        }
    }
}

void PdfDecodeImageScanlineSource::readRow(uint8_t* row) {
    const uint8_t* src = readSourceRow();
    const int w = width();
    const int inStep = m_source->componentCount();
    const bool alpha = hasAlpha();
    const int outStep = componentCount();
    const int mc = int(m_floatLut.size());
    switch (m_mode) {
    case Mode::ByteLut:
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = src + size_t(x) * inStep;
            uint8_t* o = row + size_t(x) * outStep;
            for (int c = 0; c < m_outComponents; ++c)
                o[c] = m_byteLut[c][s[c]];
        }
        break;
    case Mode::Palette:
        for (int x = 0; x < w; ++x) {
            // Only the first byte of each source pixel indexes the palette.
            const uint8_t* p = &m_palette[size_t(src[size_t(x) * inStep]) * 3];
            uint8_t* o = row + size_t(x) * outStep;
            if (m_luminance)
                o[0] = luminance(p);
            else
                o[0] = p[0], o[1] = p[1], o[2] = p[2];
        }
        break;
    case Mode::Float: {
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = src + size_t(x) * inStep;
            float* f = m_floats.data() + size_t(x) * mc;
            for (int c = 0; c < mc; ++c)
                f[c] = m_floatLut[c][s[c]];
        }
        m_model->convertRow(m_floats.data(), w, m_rgb.data());
        for (int x = 0; x < w; ++x) {
            uint8_t* o = row + size_t(x) * outStep;
            const uint8_t* p = m_rgb.data() + size_t(x) * 3;
            if (m_luminance)
                o[0] = luminance(p);
            else
                o[0] = p[0], o[1] = p[1], o[2] = p[2];
        }
        break;
    }
    }
    // The alpha is the last byte of each source pixel and goes right after the colour bytes.
    if (alpha)
        for (int x = 0; x < w; ++x)
            row[size_t(x) * outStep + m_outComponents] = src[size_t(x) * inStep + inStep - 1];
}

PdfColorKeyImageScanlineSource::PdfColorKeyImageScanlineSource(PdfScanlineSourcePtr source, PdfColorKey key)
    : PdfImageScanlineSourceDecorator(std::move(source)), m_key(std::move(key)) {}

void PdfColorKeyImageScanlineSource::readRow(uint8_t* row) {
    const uint8_t* src = readSourceRow();
    const int nc = m_source->componentCount();
    // An empty key gives keyed = 0, so no pixel is inside and every alpha is 255. A key shorter
    // than the pixel tests only its leading components.
    const int keyed = std::min<int>(nc, int(m_key.size()));
    for (int x = 0; x < width(); ++x) {
        const uint8_t* s = src + size_t(x) * nc;
        uint8_t* o = row + size_t(x) * (nc + 1);
        std::memcpy(o, s, nc);
        bool inside = keyed > 0;
        for (int c = 0; c < keyed && inside; ++c)
            inside = s[c] >= m_key[c].first && s[c] <= m_key[c].second;
        o[nc] = inside ? 0 : 255;
    }
}

// Aborts when the mask size differs from the colour size. A mask's byte replaces any alpha the
// colour rows carry.
Ref<PdfDecodedImage> composeImage(IPdfImageScanlineSource& color, IPdfImageScanlineSource* mask,
                                  const std::optional<std::array<float, 3>>& matte) {
    const int w = color.width(), h = color.height();
    if (mask && (mask->width() != w || mask->height() != h)) pdfAbort();
    auto image = makeRef<PdfDecodedImage>(PdfDecodedImage::Format::Argb32Premultiplied, w, h);
    const int nc = color.componentCount();
    const bool colorAlpha = color.hasAlpha() && !mask;
    const int cc = nc - (color.hasAlpha() ? 1 : 0);
    std::vector<uint8_t> crow(size_t(w) * nc), mrow(mask ? size_t(w) : 0);
    // Un-premultiplying against the matte (ISO 32000-1 §11.6.5.3): c = m + (c' - m) / a.
    bool opaque = true;
    for (int y = 0; y < h; ++y) {
        color.readRow(crow.data());
        if (mask) mask->readRow(mrow.data());
        uint32_t* out = image->row32(y);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = crow.data() + size_t(x) * nc;
            uint32_t r, g, b;
            // One or two colour components are gray and are copied into all three channels.
            if (cc >= 3)
                r = p[0], g = p[1], b = p[2];
            else
                r = g = b = p[0];
            uint32_t a = mask ? mrow[x] : colorAlpha ? p[nc - 1] : 255;
            if (a != 255) opaque = false;
            if (matte && a != 255) {
                // Fully transparent pixels have no colour to recover; premultiplying by 0 turns
                // the white to 0 anyway.
                if (a == 0) {
                    r = g = b = 255;
                } else {
                    float fa = float(a) / 255.0f;
                    uint32_t* comps[3] = {&r, &g, &b};
                    for (int k = 0; k < 3; ++k) {
                        float m = (*matte)[k];
                        // With a black matte, c' = 64 and a = 128, c is about 0.5 and truncates to
                        // 127, which premultiplies back to 64.
                        float c = m + (float(*comps[k]) / 255.0f - m) / fa;
                        c = std::clamp(c, 0.0f, 1.0f);
                        *comps[k] = uint32_t(c * 255.0f);
                    }
                }
            }
            if (a != 255) {
                r = premultiply(r, a);
                g = premultiply(g, a);
                b = premultiply(b, a);
            }
            // Channels are packed as alpha, red, green, blue from the high byte down, each already
            // premultiplied.
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // The image is marked opaque only if every pixel's alpha was 255.
    image->setOpaque(opaque);
    return image;
}

// Aborts when rows have no component. Only the first byte of each pixel is used; with invert, 0
// becomes 255.
Ref<PdfDecodedImage> composeMask(IPdfImageScanlineSource& source, bool invert) {
    const int w = source.width(), h = source.height();
    if (source.componentCount() < 1) pdfAbort();
    auto image = makeRef<PdfDecodedImage>(PdfDecodedImage::Format::Alpha8, w, h);
    const int nc = source.componentCount();
    std::vector<uint8_t> row(size_t(w) * nc);
    for (int y = 0; y < h; ++y) {
        source.readRow(row.data());
        uint8_t* out = image->row(y);
        for (int x = 0; x < w; ++x) {
            uint8_t v = row[size_t(x) * nc];
            out[x] = invert ? uint8_t(255 - v) : v;
        }
    }
    return image;
}

} // namespace pdf
