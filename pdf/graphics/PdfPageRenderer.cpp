#include "pdf/graphics/PdfPageRenderer.h"

#include "pdf/base/PdfException.h"
#include "pdf/graphics/PdfPageGeometry.h"
#include "pdf/graphics/content/PdfAnnotationAppearances.h"
#include "pdf/graphics/content/PdfContentParser.h"
#include "pdf/graphics/platform/PdfCanvas.h"
#include "pdf/graphics/render/PdfRenderingDevice.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"
#include "pdf/model/PdfResources.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <unordered_set>

namespace pdf {

namespace {

static_assert(PdfPageGeometry::kMaxSide == PdfCanvas::kMaxSide, "bitmaps are canvases");

// The page's geometry for the parameters; an exact bitmap size asked for by the caller replaces the
// rounded one when the page needed no reduction.
PdfPageGeometry geometryOf(PdfPage& page, const PdfRenderParameters& params) {
    PdfPageGeometry g = PdfPageGeometry::of(page, params.dpi, params.rotation);
    if (g.reduction == 1 && params.width > 0 && params.height > 0 && params.width <= PdfCanvas::kMaxSide &&
        params.height <= PdfCanvas::kMaxSide &&
        double(params.width) * params.height <= PdfPageGeometry::kMaxPixels) {
        g.width = params.width;
        g.height = params.height;
    }
    return g;
}

// The geometry, or a 1x1 page when the page's boxes cannot be read.
PdfPageGeometry geometryOrDefault(PdfPage& page, const PdfRenderParameters& params) {
    try {
        return geometryOf(page, params);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return PdfPageGeometry{};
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

PdfPageGeometry pageGeometry(PdfDocument& document, int pageIndex, const PdfRenderParameters& params) {
    PdfPage* page = document.page(pageIndex);
    if (!page) return {};
    std::lock_guard<std::recursive_mutex> lock(page->lock());
    return geometryOrDefault(*page, params);
}

void pageBitmapSize(PdfDocument& document, int pageIndex, const PdfRenderParameters& params, int& width,
                    int& height) {
    width = height = 1;
    PdfPage* page = document.page(pageIndex);
    if (!page) return;
    const PdfPageGeometry g = geometryOrDefault(*page, params);
    width = g.width, height = g.height;
}

namespace {

// Draws the page's content and annotations onto the canvas with the geometry's matrix.
// A page that uses blend modes is drawn on a transparent backdrop with the opaque background
// (the paper) composited under it at the end, so its objects blend with what lies under them on
// the page and not with the paper; other pages are drawn straight onto the background.
void drawOnto(PdfDocument& document, PdfPage& page, const PdfPageGeometry& g,
              const PdfRenderParameters& params, PdfCanvas& canvas, PdfRenderResult& result) {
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
        PdfMatrix initial = g.pageToDevice();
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
    const PdfPageGeometry g = geometryOrDefault(*page, params);
    result.geometry = g;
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
    PdfPageGeometry g;
    try {
        g = geometryOf(*page, params);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
    }
    result.geometry = g;
    if (params.background >> 24) canvas.clear(params.background);
    drawOnto(document, *page, g, params, canvas, result);
    return result;
}

} // namespace pdf
