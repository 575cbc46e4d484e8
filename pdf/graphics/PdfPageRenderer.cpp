#include "pdf/graphics/PdfPageRenderer.h"

#include "pdf/base/PdfDocument.h"
#include "pdf/base/PdfException.h"
#include "pdf/graphics/content/PdfAnnotationAppearances.h"
#include "pdf/graphics/content/PdfContentParser.h"
#include "pdf/graphics/platform/PdfCanvas.h"
#include "pdf/graphics/render/PdfRenderingDevice.h"
#include "pdf/model/PdfPage.h"
#include "pdf/model/PdfResources.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <unordered_set>

namespace pdf {

namespace {

// Bitmaps larger than this many pixels are drawn at a lower resolution.
constexpr double kMaxPixels = 256.0 * 1024 * 1024;

struct PageGeometry {
    PdfRectangle box;
    int rotation = 0;
    double scale = 1;
    int width = 1, height = 1;
};

int normalizedRotation(int degrees) {
    int r = ((degrees % 360) + 360) % 360;
    return (r / 90) * 90;
}

PageGeometry geometryOf(PdfPage& page, const PdfRenderParameters& params) {
    PageGeometry g;
    g.box = page.cropBox().normalized();
    if (g.box.isEmpty()) g.box = page.mediaBox().normalized();
    g.rotation = normalizedRotation(page.rotation() + params.rotation);
    double unit = page.userUnit();
    if (!std::isfinite(unit) || unit <= 0) unit = 1;
    double dpi = std::isfinite(params.dpi) && params.dpi > 0 ? params.dpi : 96;
    g.scale = dpi / 72.0 * unit;
    double w = std::fabs(double(g.box.width())), h = std::fabs(double(g.box.height()));
    if (!std::isfinite(w) || !std::isfinite(h)) w = h = 0;
    if (g.rotation == 90 || g.rotation == 270) std::swap(w, h);
    double pw = w * g.scale, ph = h * g.scale;
    // Keep within the surface limits, reducing the resolution when needed.
    double limit = 1;
    if (pw > PdfCanvas::kMaxSide) limit = std::min(limit, PdfCanvas::kMaxSide / pw);
    if (ph > PdfCanvas::kMaxSide) limit = std::min(limit, PdfCanvas::kMaxSide / ph);
    if (pw * ph * limit * limit > kMaxPixels) limit = std::min(limit, std::sqrt(kMaxPixels / (pw * ph)));
    g.scale *= limit;
    g.width = std::max(1, int(std::lround(std::min(w * g.scale, double(PdfCanvas::kMaxSide)))));
    g.height = std::max(1, int(std::lround(std::min(h * g.scale, double(PdfCanvas::kMaxSide)))));
    if (limit == 1 && params.width > 0 && params.height > 0 && params.width <= PdfCanvas::kMaxSide &&
        params.height <= PdfCanvas::kMaxSide && double(params.width) * params.height <= kMaxPixels) {
        g.width = params.width;
        g.height = params.height;
    }
    return g;
}

// The geometry, or a 1x1 page when the page's boxes cannot be read.
PageGeometry geometryOrDefault(PdfPage& page, const PdfRenderParameters& params) {
    try {
        return geometryOf(page, params);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return PageGeometry{};
    }
}

// User space to device pixels for the box, rotation (clockwise, as /Rotate turns the page) and scale.
PdfMatrix pageMatrix(const PageGeometry& g) {
    double s = g.scale;
    const PdfRectangle& b = g.box;
    switch (g.rotation) {
    case 90:
        return {0, s, s, 0, -s * b.bottom, -s * b.left};
    case 180:
        return {-s, 0, 0, s, s * b.right, -s * b.bottom};
    case 270:
        return {0, -s, -s, 0, s * b.top, s * b.right};
    default:
        return {s, 0, 0, -s, -s * b.left, s * b.top};
    }
}

// Draws the normal appearances of the page's annotations: hidden ones never, NoView ones only when
// printing, and only those marked Print when printing.
void drawAnnotations(PdfPage& page, PdfContentInterpreter& device, const PdfMatrix& initial,
                     const PdfRenderParameters& params) {
    runAnnotationAppearances(page, device, initial, [&params](int flags) {
        if (flags & 2) return false; // Hidden
        return params.printing ? (flags & 4) != 0 : (flags & 32) == 0;
    });
}

// Whether content under these resources may use a blend mode other than Normal: the graphics
// states of the resources and of the forms, patterns and soft masks they name, to a bounded
// depth and number of dictionaries.
bool usesBlendModes(const Ref<PdfDictionary>& resources, int depth, std::unordered_set<const PdfBase*>& seen,
                    int& budget) {
    if (!resources || depth > 8 || --budget < 0 || !seen.insert(resources.get()).second) return false;
    auto nested = [&](const Ref<PdfBase>& object) {
        PdfStream* stream = object ? object->asStream() : nullptr;
        return stream &&
               usesBlendModes(stream->dictionary()->getDictionary("Resources"), depth + 1, seen, budget);
    };
    if (Ref<PdfDictionary> states = resources->getDictionary("ExtGState")) {
        for (const auto& entry : states->entries()) {
            Ref<PdfDictionary> gs = states->getDictionary(entry.first);
            if (!gs) continue;
            if (Ref<PdfBase> bm = gs->get("BM")) {
                const PdfName* name = bm->asName();
                if (!name || !(name->is("Normal") || name->is("Compatible"))) return true;
            }
            if (Ref<PdfDictionary> mask = gs->getDictionary("SMask"))
                if (nested(mask->get("G"))) return true;
        }
    }
    for (const char* category : {"XObject", "Pattern"}) {
        Ref<PdfDictionary> objects = resources->getDictionary(category);
        if (!objects) continue;
        for (const auto& entry : objects->entries())
            if (nested(objects->get(entry.first))) return true;
    }
    return false;
}

bool pageUsesBlendModes(PdfPage& page) {
    const PdfResources* resources = page.resources();
    if (!resources) return false;
    std::unordered_set<const PdfBase*> seen;
    int budget = 2000;
    return usesBlendModes(resources->dictionary(), 0, seen, budget);
}

} // namespace

void pageBitmapSize(PdfDocument& document, int pageIndex, const PdfRenderParameters& params, int& width,
                    int& height) {
    width = height = 1;
    PdfPage* page = document.page(pageIndex);
    if (!page) return;
    const PageGeometry g = geometryOrDefault(*page, params);
    width = g.width, height = g.height;
}

namespace {

// Draws the page's content and annotations onto the canvas with the geometry's matrix.
// A page that uses blend modes is drawn on a transparent backdrop with the opaque background
// (the paper) composited under it at the end, so its objects blend with what lies under them on
// the page and not with the paper; other pages are drawn straight onto the background.
void drawOnto(PdfDocument& document, PdfPage& page, const PageGeometry& g, const PdfRenderParameters& params,
              PdfCanvas& canvas, PdfRenderResult& result) {
    bool paperLater = false;
    try {
        paperLater = (params.background >> 24) == 255 && canvas.isImage() && pageUsesBlendModes(page);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
    }
    if (paperLater) canvas.clear(0);
    PdfRenderContext context;
    context.document = &document;
    context.cancelCallback = params.cancelled;
    context.printing = params.printing;
    try {
        PdfRenderingDevice painter(canvas);
        PdfContentInterpreter device(context, painter);
        PdfMatrix initial = pageMatrix(g);
        device.setInitialMatrix(initial);
        if (!context.isCancelled()) {
            std::string data = page.contentData();
            auto commands = PdfContentParser::parse(data, page.resources());
            data.clear();
            data.shrink_to_fit();
            device.saveState();
            device.execute(*commands, page.resources());
            device.finish();
            // Unbalanced saves of the page are unwound before the annotations draw.
            while (device.stackDepth() > 0)
                device.restoreState();
        }
        if (params.drawAnnotations && !context.isCancelled()) {
            drawAnnotations(page, device, initial, params);
            device.finish();
        }
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    if (paperLater) canvas.paintUnder(params.background);
    canvas.flush();
    result.cancelled = context.cancelled;
    result.skippedCommands = context.skippedCommands;
    try {
        page.pack();
    } catch (const std::exception&) {
    }
}

} // namespace

PdfRenderResult renderPage(PdfDocument& document, int pageIndex, const PdfRenderParameters& params) {
    PdfRenderResult result;
    PdfPage* page = document.page(pageIndex);
    if (!page) {
        result.bitmap.width = result.bitmap.height = 1;
        result.bitmap.stride = PdfCanvas::strideFor(1);
        result.bitmap.pixels.assign(size_t(result.bitmap.stride), 0xFF);
        result.error = "page out of range";
        return result;
    }
    std::lock_guard<std::recursive_mutex> lock(page->lock());
    const PageGeometry g = geometryOrDefault(*page, params);
    PdfBitmap& bitmap = result.bitmap;
    bitmap.width = g.width;
    bitmap.height = g.height;
    bitmap.stride = PdfCanvas::strideFor(g.width);
    bitmap.pixels.assign(size_t(bitmap.stride) * size_t(g.height), 0);
    PdfCanvas canvas(bitmap.pixels.data(), g.width, g.height, bitmap.stride);
    canvas.clear(params.background);
    drawOnto(document, *page, g, params, canvas, result);
    return result;
}

PdfRenderResult drawPage(PdfDocument& document, int pageIndex, const PdfRenderParameters& params,
                         PdfCanvas& canvas) {
    PdfRenderResult result;
    PdfPage* page = document.page(pageIndex);
    if (!page) {
        result.error = "page out of range";
        return result;
    }
    std::lock_guard<std::recursive_mutex> lock(page->lock());
    PageGeometry g;
    try {
        g = geometryOf(*page, params);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
    }
    if (params.background >> 24) canvas.clear(params.background);
    drawOnto(document, *page, g, params, canvas, result);
    return result;
}

} // namespace pdf
