/*
 * Builds shadings from PDF objects and drives their painting. create chooses the concrete type
 * from /ShadingType, and readCommon fills the shared colour space, function, background, /BBox and
 * anti-alias entries. rasterize clears the target, derives the inverse mapping, lays down the
 * background for pattern fills, then calls the type's paint. componentsAt and pixelAt turn
 * function inputs into an opaque packed pixel. PdfShadingPattern::create wraps a shading with the
 * pattern's matrix and /ExtGState dictionary.
 */
#include "pdf/graphics/shading/PdfShading.h"

#include "pdf/base/PdfException.h"
#include "pdf/graphics/shading/PdfGradientShadings.h"
#include "pdf/graphics/shading/PdfMeshShading.h"
#include "pdf/graphics/shading/PdfShadingPattern.h"

#include <algorithm>
#include <cmath>

namespace pdf {

Ref<PdfShading> PdfShading::create(const Ref<PdfBase>& value, PdfResources* resources) {
    if (!value) return nullptr;
    try {
        PdfStream* stream = value->asStream();
        const PdfDictionary* dict = stream ? stream->dictionary() : value->asDictionary();
        if (!dict) return nullptr;
        switch (dict->getInteger("ShadingType")) {
        case 1:
            return PdfFunctionBasedShading::create(*dict, resources);
        case 2:
            return PdfAxialShading::create(*dict, resources);
        case 3:
            return PdfRadialShading::create(*dict, resources);
        case 4:
        case 5:
        case 6:
        case 7:
            // Mesh types need stream data, so a plain dictionary gives null.
            return stream ? PdfMeshShading::create(*stream, resources) : nullptr;
        default:
            return nullptr;
        }
    } catch (const PdfAbortException&) {
        return nullptr;
    }
}

bool PdfShading::readCommon(const PdfDictionary& dict, PdfResources* resources, bool functionRequired) {
    m_colorSpace = PdfColorSpace::create(dict.get("ColorSpace"), resources);
    if (!m_colorSpace || m_colorSpace->isPattern()) return false;
    const int nc = m_colorSpace->componentCount();
    if (dict.contains("Function")) {
        m_function = PdfFunction::create(dict.get("Function"));
        // The function must give at least one output per colour component; componentsAt ignores
        // any extra outputs.
        if (!m_function || m_function->outputCount() < nc) return false;
    }
    if (functionRequired && !m_function) return false;
    // The background is kept only with exactly nc entries that are all finite numbers; otherwise
    // it stays null.
    if (auto bg = dict.getArray("Background"); bg && bg->count() == size_t(nc)) {
        float comps[PdfColor::kMaxComponents];
        bool ok = true;
        for (int i = 0; i < nc; ++i) {
            auto v = bg->get(size_t(i));
            ok = ok && v && v->isNumber() && std::isfinite(v->asNumber()->doubleValue());
            comps[i] = ok ? float(v->asNumber()->doubleValue()) : 0;
        }
        if (ok) m_background.set(comps, nc);
    }
    // Normalising keeps left <= right and bottom <= top, which insideBBox's comparisons assume.
    if (auto box = dict.getArray("BBox"); box && box->count() == 4) m_bbox = box->toRectangle().normalized();
    m_antiAlias = dict.getBoolean("AntiAlias", false);
    return true;
}

bool PdfShading::paintedBounds(PdfRectangle&) const {
    return false;
}

void PdfShading::componentsAt(const double* inputs, float* components) const {
    // Without a function, inputs must hold componentCount() values, which are copied as they are.
    const int nc = m_colorSpace->componentCount();
    if (m_function) {
        double out[PdfFunction::kMaxOutputs];
        m_function->evaluate(inputs, out);
        for (int i = 0; i < nc; ++i)
            components[i] = float(out[i]);
    } else {
        for (int i = 0; i < nc; ++i)
            components[i] = float(inputs[i]);
    }
}

uint32_t PdfShading::pixelAt(const double* inputs) const {
    float comps[PdfColor::kMaxComponents], rgb[3];
    componentsAt(inputs, comps);
    m_colorSpace->toRgb(comps, rgb);
    return packOpaque(rgb);
}

void PdfShading::rasterize(uint32_t* pixels, int width, int height, int stride,
                           const PdfMatrix& shadingToDevice, int originX, int originY, bool forSh) const {
    // The stride is in bytes and must fit width pixels. Invalid arguments return without writing
    // anything.
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4) return;
    Target t{pixels, width, height, stride, originX, originY, shadingToDevice, {}, !m_bbox.isEmpty(), m_bbox};
    // The target is cleared before the matrix checks, so a rejected matrix leaves it fully
    // transparent.
    for (int y = 0; y < height; ++y)
        std::fill(t.row(y), t.row(y) + width, 0u);
    if (!shadingToDevice.isInvertible()) return;
    t.fromDevice = shadingToDevice.inverted();
    if (!t.fromDevice.isFinite()) return;
    // The background is written only for pattern fills, and only at pixel centres whose
    // shading-space point lies inside /BBox.
    if (!forSh && !m_background.isNull) {
        float rgb[3];
        m_colorSpace->colorToRgb(m_background, rgb);
        const uint32_t bg = packOpaque(rgb);
        for (int y = 0; y < height; ++y) {
            uint32_t* row = t.row(y);
            for (int x = 0; x < width; ++x) {
                if (t.hasBBox) {
                    PdfPoint p = t.fromDevice.apply(originX + x + 0.5, originY + y + 0.5);
                    if (!t.insideBBox(p.x, p.y)) continue;
                }
                row[x] = bg;
            }
        }
    }
    paint(t);
}

Ref<PdfShadingPattern> PdfShadingPattern::create(const Ref<PdfBase>& value, PdfResources* resources) {
    if (!value) return nullptr;
    try {
        PdfStream* stream = value->asStream();
        const PdfDictionary* dict = stream ? stream->dictionary() : value->asDictionary();
        // Only shading patterns (/PatternType 2) are accepted, and their /Shading entry must yield
        // a shading.
        if (!dict || dict->getInteger("PatternType") != 2) return nullptr;
        Ref<PdfShadingPattern> p(new PdfShadingPattern);
        p->m_shading = PdfShading::create(dict->get("Shading"), resources);
        if (!p->m_shading) return nullptr;
        if (dict->contains("Matrix")) {
            PdfMatrix m = dict->getMatrix("Matrix");
            // A non-finite /Matrix is ignored, and the default m_matrix is kept.
            if (m.isFinite()) p->m_matrix = m;
        }
        p->m_extGState = dict->getDictionary("ExtGState");
        return p;
    } catch (const PdfAbortException&) {
        return nullptr;
    }
}

} // namespace pdf
