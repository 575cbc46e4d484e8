/*
 * Builds colour spaces from names, strings or arrays. Array forms are dispatched by their first
 * name to each family's create, and other names are resolved through the resources' ColorSpace
 * entries, with a depth count that limits how far resolution goes. Also supplies defaults that
 * subclasses may override: a black initial colour, a 0..1 decode per component, and row conversion
 * that runs toRgb one pixel at a time.
 */
#include "pdf/graphics/color/PdfColorSpace.h"

#include "pdf/graphics/color/PdfCIEColorSpaces.h"
#include "pdf/graphics/color/PdfDeviceColorSpaces.h"
#include "pdf/graphics/color/PdfICCBasedColorSpace.h"
#include "pdf/graphics/color/PdfIndexedColorSpace.h"
#include "pdf/graphics/color/PdfSpecialColorSpaces.h"
#include "pdf/model/PdfResources.h"

#include "pdf/base/PdfException.h"

#include <algorithm>

namespace pdf {

Ref<PdfColorSpace> PdfColorSpace::deviceGray() {
    // A function-local static, so every call returns the same shared instance, created on first
    // use.
    static const Ref<PdfColorSpace> s(new PdfGrayDeviceColorSpace);
    return s;
}

Ref<PdfColorSpace> PdfColorSpace::deviceRGB() {
    static const Ref<PdfColorSpace> s(new PdfRGBDeviceColorSpace);
    return s;
}

Ref<PdfColorSpace> PdfColorSpace::deviceCMYK() {
    static const Ref<PdfColorSpace> s(new PdfCMYKDeviceColorSpace);
    return s;
}

void PdfColorSpace::initialColor(float* c) const {
    std::fill(c, c + componentCount(), 0.0f);
}

void PdfColorSpace::defaultDecode(int, float* d) const {
    for (int i = 0; i < componentCount(); ++i)
        d[2 * i] = 0, d[2 * i + 1] = 1;
}

// c must hold componentCount() floats per pixel; out receives 3 bytes per pixel.
void PdfColorSpace::convertRow(const float* c, int n, uint8_t* out) const {
    const int nc = componentCount();
    for (int i = 0; i < n; ++i, c += nc, out += 3) {
        float rgb[3];
        toRgb(c, rgb);
        out[0] = colorToByte(rgb[0]), out[1] = colorToByte(rgb[1]), out[2] = colorToByte(rgb[2]);
    }
}

void PdfColorSpace::convertRow8(const uint8_t* s, int n, uint8_t* out) const {
    const int nc = componentCount();
    // A space with no components yields black rows without reading any samples.
    if (nc <= 0) {
        std::fill(out, out + size_t(3) * size_t(n), uint8_t(0));
        return;
    }
    float decode[2 * PdfColor::kMaxComponents];
    // Sample s maps to dmin + s x (dmax - dmin) / 255; for Lab's L* (0..100), a sample of 51 gives
    // 20.
    defaultDecode(8, decode);
    float lut[PdfColor::kMaxComponents][2];
    for (int k = 0; k < nc; ++k)
        lut[k][0] = decode[2 * k], lut[k][1] = (decode[2 * k + 1] - decode[2 * k]) / 255.0f;
    // Working in chunks of 256 pixels bounds the float buffer on the stack, whatever n is.
    constexpr int kChunk = 256;
    float buf[kChunk * PdfColor::kMaxComponents];
    for (int start = 0; start < n; start += kChunk) {
        int m = std::min(kChunk, n - start);
        const uint8_t* src = s + size_t(start) * size_t(nc);
        for (int i = 0; i < m * nc; ++i) {
            // Samples are interleaved, so the index modulo nc picks the component.
            int k = i % nc;
            buf[i] = lut[k][0] + src[i] * lut[k][1];
        }
        convertRow(buf, m, out + size_t(start) * 3);
    }
}

void PdfColorSpace::colorToRgb(const PdfColor& color, float rgb[3]) const {
    if (color.isNull || color.count < componentCount()) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    toRgb(color.data(), rgb);
}

namespace {

Ref<PdfColorSpace> deviceByName(std::string_view n) {
    // G, RGB and CMYK are the abbreviated names that inline images use.
    if (n == "DeviceGray" || n == "G") return PdfColorSpace::deviceGray();
    if (n == "DeviceRGB" || n == "RGB") return PdfColorSpace::deviceRGB();
    if (n == "DeviceCMYK" || n == "CMYK") return PdfColorSpace::deviceCMYK();
    return nullptr;
}

Ref<PdfColorSpace> fromArray(const PdfArray& array, PdfResources* resources, int depth) {
    if (array.empty()) return nullptr;
    auto first = array.get(0);
    // An array whose first element is not a name is not a colour space.
    if (!first || !first->asName()) return nullptr;
    const std::string& n = first->asName()->name();
    // A device family in array form, such as [/DeviceRGB], gives the shared device space.
    if (auto d = deviceByName(n)) return d;
    if (n == "CalGray") return PdfCalGrayColorSpace::create(array);
    if (n == "CalRGB") return PdfCalRGBColorSpace::create(array);
    if (n == "Lab") return PdfLabColorSpace::create(array);
    if (n == "ICCBased") return PdfICCBasedColorSpace::create(array, resources, depth);
    if (n == "Indexed" || n == "I") return PdfIndexedColorSpace::create(array, resources, depth);
    if (n == "Separation") return PdfSeparationColorSpace::create(array, resources, depth);
    if (n == "DeviceN" || n == "NChannel") return PdfDeviceNColorSpace::create(array, resources, depth);
    // The array is passed so that the Pattern space can read an underlying space from it.
    if (n == "Pattern") return PdfPatternColorSpace::create(&array, resources, depth);
    return nullptr;
}

} // namespace

Ref<PdfColorSpace> PdfColorSpace::create(const Ref<PdfBase>& value, PdfResources* resources) {
    return create(value, resources, 0);
}

Ref<PdfColorSpace> PdfColorSpace::create(const Ref<PdfBase>& value, PdfResources* resources, int depth) {
    // depth is passed on to the families that take a nested space; past kMaxNesting the result is
    // null.
    if (!value || depth > kMaxNesting) return nullptr;
    try {
        std::string name;
        // A string is treated like a name with the same bytes.
        if (auto n = value->asName())
            name = n->name();
        else if (auto s = value->asString())
            name = s->bytes();
        else if (auto a = value->asArray())
            return fromArray(*a, resources, depth);
        else
            return nullptr;
        if (auto d = deviceByName(name)) return d;
        // A bare /Pattern name has no array, so it has no underlying space.
        if (name == "Pattern") return PdfPatternColorSpace::create(nullptr, resources, depth);
        if (!resources) return nullptr;
        auto named = resources->lookup("ColorSpace", name);
        // A named space that names itself again ends at the nesting limit.
        return named ? create(named, resources, depth + 1) : nullptr;
    } catch (const PdfAbortException&) {
        return nullptr;
    }
}

} // namespace pdf
