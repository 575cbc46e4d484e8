// Shadings (ISO 32000-1 §8.7.4.5): function-based, axial, radial, free-form and lattice-form
// triangle meshes, Coons and tensor-product patch meshes. Each one rasterises itself into a
// premultiplied ARGB32 buffer of device pixels, without any drawing library.
#pragma once

#include "pdf/base/PdfObjects.h"
#include "pdf/graphics/color/PdfColorSpace.h"
#include "pdf/graphics/functions/PdfFunction.h"

#include <cstdint>
#include <vector>

namespace pdf {

class PdfResources;

class PdfShading : public PdfReferencedObject {
public:
    // A shading dictionary or stream (types 4 to 7 must be streams); pass the value itself resolved.
    // The colour space is read through resources (may be null). Null when it cannot be read.
    static Ref<PdfShading> create(const Ref<PdfBase>& value, PdfResources* resources);

    // /ShadingType, 1 to 7.
    virtual int shadingType() const = 0;
    const Ref<PdfColorSpace>& colorSpace() const { return m_colorSpace; }
    // /Background: a colour in colorSpace(); null when absent. Painted only by pattern fills.
    const PdfColor& background() const { return m_background; }
    // /BBox in shading space; empty when absent.
    const PdfRectangle& bbox() const { return m_bbox; }
    bool antiAlias() const { return m_antiAlias; }
    const Ref<PdfFunction>& function() const { return m_function; }

    // The box in shading space outside which the shading itself paints nothing (the mesh bounds,
    // the function-based domain), intersected with /BBox. False when the shading is unbounded
    // (axial and radial shadings, which extend, or whose covered area is not a box).
    virtual bool paintedBounds(PdfRectangle& out) const;

    // Paints the device pixels [originX, originX + width) x [originY, originY + height) into
    // `pixels` (stride in bytes, rows top to bottom), each pixel sampled at its centre and mapped
    // back to shading space through shadingToDevice. Pixels are native-endian premultiplied
    // 0xAARRGGBB (cairo's ARGB32); where the shading paints nothing they are 0, or the
    // /Background colour when forSh is false (a pattern fill) and one is given. Every pixel is
    // written. A singular or non-finite matrix paints nothing.
    void rasterize(uint32_t* pixels, int width, int height, int stride, const PdfMatrix& shadingToDevice,
                   int originX, int originY, bool forSh) const;

    // The colour components for function inputs (or, without a function, the components
    // themselves): inputs hold function->inputCount() values, or componentCount() without one.
    void componentsAt(const double* inputs, float* components) const;
    // The same as an opaque ARGB32 pixel.
    uint32_t pixelAt(const double* inputs) const;

    // What rasterize hands to a shading type: the target and its mapping.
    struct Target {
        uint32_t* pixels;
        int width, height, stride;
        int originX, originY;
        PdfMatrix toDevice;   // shading space -> device pixels
        PdfMatrix fromDevice; // its inverse
        bool hasBBox;
        PdfRectangle bbox;
        uint32_t* row(int y) const {
            return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                               size_t(y) * size_t(stride));
        }
        // Device point of a pixel centre -> shading space, and the /BBox test there.
        bool insideBBox(double sx, double sy) const {
            return !hasBBox || (sx >= bbox.left && sx <= bbox.right && sy >= bbox.bottom && sy <= bbox.top);
        }
    };

protected:
    // Reads the entries common to every type; false when malformed.
    bool readCommon(const PdfDictionary& dict, PdfResources* resources, bool functionRequired);
    virtual void paint(const Target& target) const = 0;

    Ref<PdfColorSpace> m_colorSpace;
    PdfColor m_background;
    PdfRectangle m_bbox;
    bool m_antiAlias = false;
    Ref<PdfFunction> m_function;
};

// Packs opaque RGB in 0..1 into an ARGB32 pixel.
inline uint32_t packOpaque(const float rgb[3]) {
    return 0xFF000000u | (uint32_t(colorToByte(rgb[0])) << 16) | (uint32_t(colorToByte(rgb[1])) << 8) |
           uint32_t(colorToByte(rgb[2]));
}

} // namespace pdf
