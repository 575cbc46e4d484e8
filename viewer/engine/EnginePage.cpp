#include "viewer/engine/EnginePage.h"
#include "viewer/engine/EngineOperation.h"

#include "pdf/base/PdfException.h"
#include "pdf/graphics/PdfPageGeometry.h"
#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfLinkAnnotation.h"
#include "pdf/model/PdfPage.h"

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

// Runs `read`; an engine error (a message, or the silent abort of malformed input) gives
// `fallback`. Anything else, std::bad_alloc above all, passes.
template <class T, class Read> T orElse(T fallback, Read&& read) {
    try {
        return read();
    } catch (const pdf::PdfException&) {
    } catch (const pdf::PdfAbortException&) {
    }
    return fallback;
}

} // namespace

pdf::PdfPage* EnginePage::page() const {
    return m_document.page(m_index);
}

QSizeF EnginePage::size() const {
    // A page whose boxes cannot be read is shown with the minimum size.
    return orElse(QSizeF(), [&]() -> QSizeF {
        pdf::PdfPage* p = page();
        if (!p) return {};
        // One pixel per PDF unit, the page's own rotation applied: the picture's size at 72 dpi.
        const pdf::PdfPageGeometry g = pdf::PdfPageGeometry::of(*p, 72, 0, false);
        if (!std::isfinite(g.exactWidth) || !std::isfinite(g.exactHeight)) return {};
        return {g.exactWidth, g.exactHeight};
    });
}

QRectF EnginePage::cropBox() const {
    return orElse(QRectF(), [&]() -> QRectF {
        pdf::PdfPage* p = page();
        if (!p) return {};
        const pdf::PdfRectangle box = p->cropBox();
        return QRectF(QPointF(box.left, box.bottom), QPointF(box.right, box.top)).normalized();
    });
}

PageGeometry EnginePage::geometry(int viewRotation, double scale) const {
    return orElse(PageGeometry(), [&]() -> PageGeometry {
        pdf::PdfPage* p = page();
        if (!p) return {};
        // The view stretches a picture the engine had to reduce, so it asks for the unreduced
        // mapping; its rotation turns the other way from the engine's.
        const pdf::PdfPageGeometry g = pdf::PdfPageGeometry::of(*p, scale * 72, -viewRotation, false);
        const pdf::PdfMatrix m = g.pageToDevice();
        return PageGeometry(QTransform(m.a, m.b, m.c, m.d, m.e, m.f), QSizeF(g.exactWidth, g.exactHeight),
                            g.rotation);
    });
}

int EnginePage::rotation() const {
    return orElse(0, [&] {
        pdf::PdfPage* p = page();
        return p ? p->rotation() : 0;
    });
}

QImage EnginePage::render(const RenderRequest& request) const {
    pdf::PdfRenderParameters params;
    params.dpi = request.dpi;
    params.rotation = request.rotation;
    params.drawAnnotations = request.drawAnnotations;
    params.printing = request.printing;
    params.cancelled = request.cancelled;
    pdf::PdfRenderResult result =
        orElse(pdf::PdfRenderResult(), [&] { return pdf::renderPage(m_document, m_index, params); });
    pdf::PdfBitmap& bitmap = result.bitmap;
    if (result.cancelled || bitmap.isNull() || bitmap.stride < bitmap.width * 4 ||
        bitmap.pixels.size() < size_t(bitmap.stride) * size_t(bitmap.height))
        return {};
    // The image keeps the renderer's pixel buffer alive instead of copying it.
    auto* pixels = new std::vector<uint8_t>(std::move(bitmap.pixels));
    return QImage(
        pixels->data(), bitmap.width, bitmap.height, bitmap.stride, QImage::Format_ARGB32_Premultiplied,
        [](void* data) { delete static_cast<std::vector<uint8_t>*>(data); }, pixels);
}

std::vector<PageLink> EnginePage::links() const {
    // A page whose links cannot be read has none.
    return orElse(std::vector<PageLink>(), [&] {
        std::vector<PageLink> links;
        if (!m_document.isLoaded()) return links;
        for (const pdf::PdfLinkAnnotation& link : pdf::PdfLinkAnnotation::readPage(m_document, m_index)) {
            PageLink out;
            // Default user space, y upwards: the rectangle's "top" in Qt terms is its bottom edge.
            out.rect =
                QRectF(QPointF(link.rect.left, link.rect.bottom), QPointF(link.rect.right, link.rect.top));
            out.hint = QString::fromStdString(link.hint());
            out.operation = wrapEngineOperation(link.operation);
            links.push_back(std::move(out));
        }
        return links;
    });
}

void EnginePage::pack() const {
    // Packing only saves memory; a page that cannot be packed keeps its data.
    orElse(0, [&] {
        if (pdf::PdfPage* p = page()) p->pack();
        return 0;
    });
}

} // namespace viewer
