// Colour spaces (ISO 32000-1 §8.6): read from a name or an array, turn components into RGB.
// Every colour the renderer paints ends as RGB; ICC profiles are kept but never interpreted
// (an ICC-based space converts through its alternate).
#pragma once

#include "pdf/base/PdfObjects.h"
#include "pdf/graphics/color/PdfColor.h"

#include <cstdint>
#include <string_view>

namespace pdf {

class PdfResources;

enum class PdfColorFamily {
    DeviceGray,
    DeviceRGB,
    DeviceCMYK,
    CalGray,
    CalRGB,
    Lab,
    ICCBased,
    Indexed,
    Separation,
    DeviceN,
    Pattern,
};

class PdfColorSpace : public PdfReferencedObject {
public:
    // Named spaces resolve through resources; deeper chains than this give no space.
    static constexpr int kMaxNesting = 8;

    // A colour-space name or array (references inside arrays are resolved; pass the value itself
    // resolved). Names other than the device families are looked up in resources->lookup("ColorSpace",
    // name) (resources may be null). Null for anything that is not a valid colour space.
    static Ref<PdfColorSpace> create(const Ref<PdfBase>& value, PdfResources* resources);
    static Ref<PdfColorSpace> create(const Ref<PdfBase>& value, PdfResources* resources, int depth);

    static Ref<PdfColorSpace> deviceGray();
    static Ref<PdfColorSpace> deviceRGB();
    static Ref<PdfColorSpace> deviceCMYK();

    virtual PdfColorFamily kind() const = 0;
    // The family name as PDF writes it: "DeviceRGB", "ICCBased", "Indexed", ...
    virtual std::string_view family() const = 0;
    virtual int componentCount() const = 0;
    // The colour a "CS"/"cs" would select (ISO 32000-1 §8.6.8): black for device and CIE spaces,
    // index 0, tint 1.0 for Separation/DeviceN.
    virtual void initialColor(float* components) const;
    // The default /Decode of an image in this space: 2 numbers per component.
    virtual void defaultDecode(int bitsPerComponent, float* decodeOut) const;
    // Components in the space's range to RGB in 0..1.
    virtual void toRgb(const float* components, float rgb[3]) const = 0;
    // componentCount() floats per pixel (in the space's range) to 8-bit RGB triples.
    virtual void convertRow(const float* components, int pixelCount, uint8_t* rgbOut) const;
    // 8-bit samples with the default decode (componentCount() bytes per pixel; an index for
    // Indexed) to 8-bit RGB triples.
    virtual void convertRow8(const uint8_t* samples, int pixelCount, uint8_t* rgbOut) const;

    virtual bool isPattern() const { return false; }
    // A Separation named /None, or a DeviceN whose colorants are all /None: painting in it leaves
    // no marks (ISO 32000-1 §8.6.6.4).
    virtual bool paintsNothing() const { return false; }
    // Indexed: the base space; Pattern: the underlying space (null when none was given);
    // Separation/DeviceN: the alternate; ICCBased: the alternate. Null for the others.
    virtual Ref<PdfColorSpace> base() const { return nullptr; }

    // A colour's components to RGB (a null colour or a short component list gives black).
    void colorToRgb(const PdfColor& color, float rgb[3]) const;

    // The fixed CMYK-to-RGB conversion (multilinear over the 16 corners of the CMYK cube).
    static void cmykToRgb(float c, float m, float y, float k, float rgb[3]);
};

// An RGB triple in 0..1 to a byte, rounded.
inline uint8_t colorToByte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return uint8_t(v * 255.0f + 0.5f);
}

} // namespace pdf
