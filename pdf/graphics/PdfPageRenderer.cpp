#include "pdf/graphics/PdfPageRenderer.h"

#include "pdf/base/PdfException.h"
#include "pdf/graphics/PdfPageGeometry.h"
#include "pdf/graphics/content/PdfContentParser.h"
#include "pdf/graphics/platform/PdfCanvas.h"
#include "pdf/graphics/render/PdfRenderingDevice.h"
#include "pdf/model/PdfAnnotation.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace pdf {

namespace {

static_assert(PdfPageGeometry::kMaxSide == PdfCanvas::kMaxSide, "bitmaps are canvases");

// The geometry, or a 1x1 page when the page's boxes cannot be read.
PdfPageGeometry geometryOrDefault(PdfPage& page, const PdfRenderParameters& params) {
    try {
        return PdfPageGeometry::of(page, params.dpi, params.rotation);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return PdfPageGeometry{};
    }
}

// Draws the normal appearances of the page's annotations (ISO 32000-1 §12.5.5).
void drawAnnotations(PdfPage& page, PdfContentInterpreter& device, const PdfMatrix& initial,
                     const PdfRenderParameters& params) {
    for (const PdfAnnotation& annotation : PdfAnnotation::readPage(page)) {
        if (device.context().isCancelled()) return;
        if (!annotation.isShown(params.printing)) continue;
        int32_t number = kUndefined;
        Ref<PdfStream> form = annotation.normalAppearance(&number);
        if (!form) continue;
        PdfRectangle rect = annotation.rect.normalized();
        PdfRectangle bbox = form->dictionary()->getRectangle("BBox").normalized();
        if (rect.isEmpty() || bbox.isEmpty()) continue;
        PdfMatrix matrix = form->dictionary()->getMatrix("Matrix");
        PdfRectangle t = matrix.transformRect(bbox);
        if (t.width() <= 0 || t.height() <= 0) continue;
        PdfMatrix fit = PdfMatrix::translation(-t.left, -t.bottom) *
                        PdfMatrix::scaling(rect.width() / t.width(), rect.height() / t.height()) *
                        PdfMatrix::translation(rect.left, rect.bottom);
        device.saveState();
        device.state() = PdfGraphicsState();
        device.state().ctm = fit * initial;
        device.drawForm(form, number, page.resources());
        device.restoreState();
    }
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
            std::string data = page->contentData();
            auto commands = PdfContentParser::parse(data, page->resources());
            data.clear();
            data.shrink_to_fit();
            device.saveState();
            device.execute(*commands, page->resources());
            device.finish();
            // Unbalanced saves of the page are unwound before the annotations draw.
            while (device.stackDepth() > 0)
                device.restoreState();
        }
        if (params.drawAnnotations && !context.isCancelled()) {
            drawAnnotations(*page, device, initial, params);
            device.finish();
        }
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    canvas.flush();
    result.cancelled = context.cancelled;
    result.skippedCommands = context.skippedCommands;
    try {
        page->pack();
    } catch (const std::exception&) {
    }
    return result;
}

} // namespace pdf
