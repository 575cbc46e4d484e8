/*
 * Reads an image XObject or inline image dictionary, decodes its samples and composes them with
 * any masks. fromStream and fromInline both call readDictionary for size, depth, colour space,
 * decode array and masks. normalizeParameters picks the output size. createImageData calls
 * decodeScanlines for the image and its mask; decodeScanlines calls decodeSamples to run the
 * filter chain and any image codec, then adds decode and interpolation stages. Masks are
 * themselves PdfDocumentImage objects read with readMasks false, so they never load masks of their
 * own. Failures go through pdfAbort; mask failures are caught here, and the mask is dropped.
 */
#include "pdf/graphics/images/PdfDocumentImage.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/filters/PdfFilter.h"
#include "pdf/graphics/codecs/JBIG2Image.h"
#include "pdf/graphics/codecs/JPXImage.h"
#include "pdf/graphics/codecs/PdfDCTDecoder.h"
#include "pdf/graphics/images/PdfImageInterpolators.h"
#include "pdf/graphics/images/PdfImageStages.h"

#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

// Encoded data before an image codec, and decoded raw samples, are bounded by these.
constexpr size_t kMaxEncodedBytes = size_t(256) << 20;
constexpr size_t kMaxRawBytes = size_t(1) << 30;

// Tries the full key first, then the inline-image abbreviation; an empty abbreviation means there
// is none.
Ref<PdfBase> getEither(const PdfDictionary& d, std::string_view key, std::string_view abbreviation) {
    auto v = d.get(key);
    if (!v && !abbreviation.empty()) v = d.get(abbreviation);
    return v;
}

// A value that is missing or not a number gives def.
int getInt(const PdfDictionary& d, std::string_view key, std::string_view abbreviation, int def) {
    auto v = getEither(d, key, abbreviation);
    auto n = v ? v->asNumber() : nullptr;
    return n ? n->intValue() : def;
}

// False unless the value is a boolean true.
bool getBool(const PdfDictionary& d, std::string_view key, std::string_view abbreviation) {
    auto v = getEither(d, key, abbreviation);
    auto b = v ? v->asBoolean() : nullptr;
    return b && b->value();
}

// Any other depth is stored as 0, meaning unknown; an image mask then takes 1.
bool validDepth(int bpc) {
    return bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16;
}

// Maps the inline-image filter abbreviations to their full names; any other name is returned
// unchanged.
std::string canonicalFilter(const std::string& name) {
    if (name == "DCT") return "DCTDecode";
    if (name == "CCF") return "CCITTFaxDecode";
    if (name == "Fl") return "FlateDecode";
    if (name == "AHx") return "ASCIIHexDecode";
    if (name == "A85") return "ASCII85Decode";
    if (name == "RL") return "RunLengthDecode";
    if (name == "JPX") return "JPXDecode";
    return name;
}

// A declared JPX colour space wins when the codec gives enough components. Otherwise the count
// decides: 4 or more gives CMYK, 3 gives RGB, and anything fewer, including 2, gives gray.
std::unique_ptr<PdfImageColorModel> modelForComponents(int n,
                                                       JPXColorSpace declared = JPXColorSpace::Unknown) {
    switch (declared) {
    case JPXColorSpace::Gray:
        if (n >= 1) return PdfImageColorModel::deviceGray();
        break;
    case JPXColorSpace::RGB:
        if (n >= 3) return PdfImageColorModel::deviceRgb();
        break;
    case JPXColorSpace::CMYK:
        if (n >= 4) return PdfImageColorModel::deviceCmyk();
        break;
    default:
        break;
    }
    if (n >= 4) return PdfImageColorModel::deviceCmyk();
    if (n >= 3) return PdfImageColorModel::deviceRgb();
    return PdfImageColorModel::deviceGray();
}

// A non-positive factor gives 0, and a product too large for int64 gives INT64_MAX.
int64_t saturatingProduct(int64_t a, int64_t b) {
    if (a <= 0 || b <= 0) return 0;
    if (a > INT64_MAX / b) return INT64_MAX;
    return a * b;
}

} // namespace

std::unique_ptr<PdfDocumentImage> PdfDocumentImage::fromStream(const Ref<PdfStream>& stream,
                                                               PdfResources* resources, bool readMasks) {
    if (!stream || !stream->dictionary()) pdfAbort();
    std::unique_ptr<PdfDocumentImage> image(new PdfDocumentImage);
    image->m_stream = stream;
    image->m_dictionary = stream->dictionaryRef();
    image->readDictionary(resources, readMasks);
    return image;
}

std::unique_ptr<PdfDocumentImage> PdfDocumentImage::fromInline(const Ref<PdfDictionary>& dictionary,
                                                               std::string_view data,
                                                               PdfResources* resources) {
    if (!dictionary) pdfAbort();
    std::unique_ptr<PdfDocumentImage> image(new PdfDocumentImage);
    image->m_dictionary = dictionary;
    image->m_inlineData.assign(data);
    image->readDictionary(resources, false);
    return image;
}

void PdfDocumentImage::readDictionary(PdfResources* resources, bool readMasks) {
    const PdfDictionary& d = *m_dictionary;
    m_width = getInt(d, "Width", "W", 0);
    m_height = getInt(d, "Height", "H", 0);
    // A non-positive or missing size aborts the whole image.
    if (m_width <= 0 || m_height <= 0) pdfAbort();
    int bpc = getInt(d, "BitsPerComponent", "BPC", 0);
    m_bitsPerComponent = validDepth(bpc) ? bpc : 0;
    m_imageMask = getBool(d, "ImageMask", "IM");
    m_interpolate = getBool(d, "Interpolate", "I");
    m_smaskInData = getInt(d, "SMaskInData", {}, 0);
    if (m_imageMask) {
        if (!m_bitsPerComponent) m_bitsPerComponent = 1;
    } else if (auto cs = getEither(d, "ColorSpace", "CS")) {
        try {
            // When the colour space cannot be read, m_colorModel stays null.
            m_colorModel = PdfImageColorModel::create(cs, resources);
        } catch (const PdfAbortException&) {
            // Decoded through the codec's own colours where there are any, else not drawn.
        }
    }
    int components = m_imageMask ? 1 : m_colorModel ? m_colorModel->componentCount() : 0;
    // Kept only when there are at least two values per component; extra values are dropped. With
    // no known components, one pair is needed.
    if (auto decode = getEither(d, "Decode", "D"); decode && decode->asArray()) {
        auto values = decode->asArray()->toDoubles();
        int n = std::max(components, 1);
        if (int(values.size()) >= n * 2) {
            values.resize(size_t(n) * 2);
            m_decode = values;
        }
    }
    // Image masks ignore Matte, SMask and Mask.
    if (m_imageMask) return;
    if (auto matte = d.getArray("Matte")) m_matte = matte->toDoubles();
    if (auto smask = d.get("SMask"); smask && smask->asStream() && readMasks) {
        try {
            // Read with readMasks false, so masks stop at one level.
            m_softMask = fromStream(Ref<PdfStream>(smask->asStream()), resources, false);
        } catch (const PdfAbortException&) {
        }
    }
    if (auto mask = getEither(d, "Mask", {})) {
        if (mask->asStream()) {
            if (!readMasks) return;
            try {
                auto stencil = fromStream(Ref<PdfStream>(mask->asStream()), resources, false);
                int n = stencil->m_colorModel ? stencil->m_colorModel->componentCount() : 1;
                // Only a 1-bit, one-component mask is usable (ISO 32000-1 §8.9.6.3).
                if (stencil->m_bitsPerComponent == 1 && n == 1) {
                    stencil->m_imageMask = true;
                    m_stencilMask = std::move(stencil);
                }
            } catch (const PdfAbortException&) {
            }
        } else if (auto array = mask->asArray(); array && components > 0) {
            auto values = array->toDoubles();
            // Colour-key ranges are clamped to the sample range and ordered; an unknown depth
            // counts as 8. With 4 bits, [20 3] becomes (3, 15).
            int depth = m_bitsPerComponent ? m_bitsPerComponent : 8;
            int top = (1 << depth) - 1;
            if (int(values.size()) >= components * 2) {
                for (int c = 0; c < components; ++c) {
                    double a = values[c * 2], b = values[c * 2 + 1];
                    int lo = int(std::clamp(std::isfinite(a) ? a : 0.0, 0.0, double(top)));
                    int hi = int(std::clamp(std::isfinite(b) ? b : 0.0, 0.0, double(top)));
                    m_colorKey.emplace_back(std::min(lo, hi), std::max(lo, hi));
                }
            }
        }
    }
}

std::vector<std::string> PdfDocumentImage::filterNames() const {
    std::vector<std::string> names;
    auto f = getEither(*m_dictionary, "Filter", "F");
    if (!f) return names;
    if (auto n = f->asName()) names.push_back(n->name());
    if (auto a = f->asArray())
        for (size_t i = 0; i < a->count(); ++i)
            names.push_back(a->getName(i));
    return names;
}

std::string PdfDocumentImage::encodedData() const {
    // Returns the stream's decrypted bytes, or the inline image's bytes.
    return m_stream ? m_stream->decryptedData() : m_inlineData;
}

PdfImageParameters PdfDocumentImage::normalizeParameters(int requestedWidth, int requestedHeight) const {
    PdfImageParameters p;
    p.isNull = false;
    p.shouldInterpolate = m_interpolate;
    const int w = m_width, h = m_height;
    // A non-positive request means the image's own size.
    if (requestedWidth <= 0) requestedWidth = w;
    if (requestedHeight <= 0) requestedHeight = h;
    const int cw = std::min(w, requestedWidth), ch = std::min(h, requestedHeight);
    const PdfDocumentImage* mask = m_stencilMask ? m_stencilMask.get() : m_softMask.get();
    // For example, a 100×100 image with a 400×400 mask, requested at 250×250, is decoded at
    // 250×250.
    if (cw == w && ch == h && mask && (mask->m_width > w || mask->m_height > h)) {
        // A mask finer than its image: both are decoded at the mask's resolution, but never
        // above what the device shows.
        p.width = std::max(w, std::min(mask->m_width, requestedWidth));
        p.height = std::max(h, std::min(mask->m_height, requestedHeight));
        p.scalable = false;
    } else {
        // Images of at most kSmallImagePixels keep their natural size. Larger ones shrink to the
        // request but are never enlarged beyond their natural size.
        p.scalable = int64_t(w) * h > kSmallImagePixels;
        p.width = p.scalable ? cw : w;
        p.height = p.scalable ? ch : h;
    }
    int64_t pixels = int64_t(p.width) * p.height;
    if (pixels > kMaxOutputPixels) {
        // Both sides are scaled by the same factor, so the total stays near kMaxOutputPixels and
        // the aspect ratio is kept.
        double f = std::sqrt(double(kMaxOutputPixels) / double(pixels));
        p.width = std::max(1, int(p.width * f));
        p.height = std::max(1, int(p.height * f));
    }
    p.width = std::max(1, p.width);
    p.height = std::max(1, p.height);
    return p;
}

PdfScanlineSourcePtr PdfDocumentImage::decodeSamples(int targetWidth, int targetHeight, bool singleChannel,
                                                     std::unique_ptr<PdfImageColorModel>& codecModel,
                                                     bool& embeddedAlpha) {
    embeddedAlpha = false;
    std::string data = encodedData();
    const int modelComponents = m_imageMask ? 1 : m_colorModel ? m_colorModel->componentCount() : 0;
    // Bytes per row, rounded up; 0 when the depth or component count is unknown.
    uint64_t rowBytes = 0;
    if (m_bitsPerComponent && modelComponents)
        rowBytes = (uint64_t(m_width) * uint64_t(modelComponents) * uint64_t(m_bitsPerComponent) + 7) / 8;
    // Expected raw size, saturated against overflow and capped at kMaxRawBytes.
    size_t expected =
        size_t(std::min<uint64_t>(kMaxRawBytes, uint64_t(saturatingProduct(int64_t(rowBytes), m_height))));
    // The limit passed is at least kMaxEncodedBytes. Filters the chain leaves undone are handled
    // below; only the first of them is looked at.
    auto chain = applyFilterChain(*m_dictionary, std::move(data), std::max(expected, kMaxEncodedBytes), true);
    std::string filter =
        chain.remainingFilters.empty() ? std::string() : canonicalFilter(chain.remainingFilters[0]);
    PdfDictionary* params = chain.remainingParams.empty() ? nullptr : chain.remainingParams[0].get();

    if (filter == "DCTDecode") {
        auto source =
            PdfDCTDecoder::createScanlineSource(std::move(chain.data), targetWidth, targetHeight, m_height);
        int n = source->componentCount();
        // The DCT stream's own component count overrides a dictionary space that disagrees with
        // it.
        if (m_colorModel && m_colorModel->componentCount() != n && !m_imageMask)
            codecModel = modelForComponents(n);
        if (!m_colorModel && !m_imageMask) codecModel = modelForComponents(n);
        if (!m_colorKey.empty() && !singleChannel)
            source = std::make_unique<PdfColorKeyImageScanlineSource>(std::move(source), m_colorKey);
        return source;
    }
    if (filter == "JPXDecode") {
        JPXInfo info;
        // The codec's alpha is asked for only when SMaskInData is set, there is no separate soft
        // mask, and colour output is wanted.
        bool wantAlpha = m_smaskInData != 0 && !m_softMask && !singleChannel && !m_imageMask;
        try {
            auto source = JPXImage::createScanlineSource(std::move(chain.data), wantAlpha, targetWidth,
                                                         targetHeight, &info);
            int n = source->componentCount() - (source->hasAlpha() ? 1 : 0);
            embeddedAlpha = source->hasAlpha();
            // The codec's model is used when the dictionary has no space or its space has more
            // components than were decoded.
            if (!m_imageMask && (!m_colorModel || m_colorModel->componentCount() > n))
                codecModel = modelForComponents(n, info.colorSpace);
            // The colour key is skipped when the codec supplies alpha.
            if (!m_colorKey.empty() && !singleChannel && !source->hasAlpha())
                source = std::make_unique<PdfColorKeyImageScanlineSource>(std::move(source), m_colorKey);
            return source;
        } catch (const JPXException&) {
            pdfAbort();
        }
    }
    if (filter == "JBIG2Decode") {
        std::string globals;
        if (params)
            if (auto g = params->getStream("JBIG2Globals")) globals = g->decodedData(true, kMaxEncodedBytes);
        // The pixel limit is checked before JBIG2 decoding starts.
        if (int64_t(m_width) * m_height > kMaxSourcePixels) pdfAbort();
        bool incomplete = false;
        chain.data = JBIG2Image::decode(chain.data, globals, m_width, m_height, &incomplete);
        if (incomplete) m_incomplete = true;
        // JBIG2 output is one component at one bit per pixel.
        auto decoder =
            PdfImageScanlineDecoder::create(m_width, 1, 1, singleChannel ? PdfColorKey{} : m_colorKey);
        if (!m_imageMask && (!m_colorModel || m_colorModel->componentCount() != 1))
            codecModel = PdfImageColorModel::deviceGray();
        return std::make_unique<PdfCommonImageScanlineSource>(std::move(chain.data), m_height,
                                                              std::move(decoder));
    }
    if (!filter.empty()) {
        // A filter the chain handed over (CCITT when it is kept for images, or an unknown name).
        auto decoder = PdfFilterRegistry::instance().create(filter);
        if (!decoder) pdfAbort();
        try {
            // A failing decoder clears the data instead of aborting the image.
            chain.data = decoder->decode(chain.data, params, std::max<size_t>(expected, 1));
        } catch (const PdfAbortException&) {
            chain.data.clear();
        }
    }
    // The generic path needs a known depth and component count.
    if (!m_bitsPerComponent || !modelComponents) pdfAbort();
    if (int64_t(m_width) * m_height > kMaxSourcePixels) pdfAbort();
    // Data beyond the expected size is dropped.
    if (chain.data.size() > expected) chain.data.resize(expected);
    auto decoder = PdfImageScanlineDecoder::create(m_width, modelComponents, m_bitsPerComponent,
                                                   singleChannel ? PdfColorKey{} : m_colorKey);
    return std::make_unique<PdfCommonImageScanlineSource>(std::move(chain.data), m_height,
                                                          std::move(decoder));
}

PdfScanlineSourcePtr PdfDocumentImage::decodeScanlines(const PdfImageParameters& parameters,
                                                       bool singleChannel) {
    if (parameters.isNull) pdfAbort();
    std::unique_ptr<PdfImageColorModel> codecModel;
    bool embeddedAlpha = false;
    auto source =
        decodeSamples(parameters.width, parameters.height, singleChannel, codecModel, embeddedAlpha);
    // A codec model takes precedence over the dictionary's model; an image mask has no model.
    PdfImageColorModel* model = m_imageMask ? nullptr : codecModel ? codecModel.get() : m_colorModel.get();
    if (!m_imageMask && !model) pdfAbort();
    // The dictionary's decode array when it fits the colours decoded; else the space's default.
    std::vector<double> decode;
    // m_decode is used for image masks, or with the dictionary's model when its length matches.
    // Otherwise the model's default is used, at depth 8 for codec output or an unknown depth.
    if (!model || (!codecModel && m_decode.size() == size_t(model->componentCount()) * 2))
        decode = m_decode;
    else
        decode = model->defaultDecode(codecModel || !m_bitsPerComponent ? 8 : m_bitsPerComponent);
    source = std::make_unique<PdfDecodeImageScanlineSource>(std::move(source), model, std::move(decode),
                                                            singleChannel);
    // The decoder keeps the state of the pipeline; the colour model must outlive it.
    if (codecModel) {
        // Only forwards rows; it keeps the codec model alive alongside the stages that use it.
        struct Owning : PdfImageScanlineSourceDecorator {
            Owning(PdfScanlineSourcePtr s, std::unique_ptr<PdfImageColorModel> m)
                : PdfImageScanlineSourceDecorator(std::move(s)), model(std::move(m)) {}
            void readRow(uint8_t* row) override { m_source->readRow(row); }
            std::unique_ptr<PdfImageColorModel> model;
        };
        source = std::make_unique<Owning>(std::move(source), std::move(codecModel));
    }
    return createInterpolator(std::move(source), parameters.width, parameters.height);
}

Ref<PdfDecodedImage> PdfDocumentImage::createImageData(const PdfImageParameters& parameters) {
    // Null parameters give a null image.
    if (parameters.isNull) return nullptr;
    Ref<PdfDecodedImage> image;
    if (m_imageMask) {
        auto source = decodeScanlines(parameters, true);
        // An image mask is decoded as a single channel and composed as a mask.
        image = composeMask(*source, true);
    } else {
        PdfScanlineSourcePtr mask;
        std::optional<std::array<float, 3>> matte;
        if (m_softMask) {
            try {
                // The soft mask is decoded at the same output size as the image, as a single
                // channel.
                mask = m_softMask->decodeScanlines(parameters, true);
                const auto& m = m_softMask->m_matte;
                if (!m.empty()) {
                    // The matte is given in the image's colour space.
                    std::vector<float> comps(m.begin(), m.end());
                    uint8_t rgb[3];
                    // The matte goes through the image's colour model when there are enough
                    // components. Otherwise three values are used as RGB directly, and anything
                    // fewer uses the first value as gray.
                    if (m_colorModel && int(comps.size()) >= m_colorModel->componentCount()) {
                        m_colorModel->convertRow(comps.data(), 1, rgb);
                        matte = std::array<float, 3>{rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
                    } else if (comps.size() >= 3) {
                        matte = std::array<float, 3>{comps[0], comps[1], comps[2]};
                    } else {
                        matte = std::array<float, 3>{comps[0], comps[0], comps[0]};
                    }
                }
            } catch (const PdfAbortException&) {
                mask.reset(); // a broken soft mask leaves the image opaque
            }
        } else if (m_stencilMask) {
            try {
                // Mask samples of 1 (after the mask's decode array) hide the image.
                mask = std::make_unique<PdfInvertedImageScanlineSource>(
                    m_stencilMask->decodeScanlines(parameters, true));
            } catch (const PdfAbortException&) {
                mask.reset();
            }
        }
        auto color = decodeScanlines(parameters, false);
        image = composeImage(*color, mask.get(), matte);
    }
    // The natural size and flags travel with the decoded image, whatever the output size.
    image->setNaturalSize(m_width, m_height);
    image->setInterpolate(m_interpolate);
    image->setIncomplete(m_incomplete);
    return image;
}

} // namespace pdf
