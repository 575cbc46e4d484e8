#include "viewer/engine/EnginePage.h"
#include "viewer/engine/EngineOperation.h"

#include "pdf/base/PdfDocument.h"
#include "pdf/base/PdfException.h"
#include "pdf/graphics/PdfPageRenderer.h"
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
        const pdf::PdfRectangle box = p->cropBox();
        double unit = p->userUnit();
        if (!(unit > 0) || !std::isfinite(unit)) unit = 1;
        double width = std::abs(double(box.right) - double(box.left)) * unit;
        double height = std::abs(double(box.top) - double(box.bottom)) * unit;
        if (!std::isfinite(width) || !std::isfinite(height)) return {};
        const int rotation = p->rotation();
        if (rotation == 90 || rotation == 270) std::swap(width, height);
        return {width, height};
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
