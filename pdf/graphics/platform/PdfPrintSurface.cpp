/*
 * Wraps a cairo PDF surface as a print file of sheets. open creates the surface, each beginSheet
 * resizes the current page and sets the device scale and offset before it builds a PdfCanvas on
 * it, endSheet emits the page, and close finishes the surface. The surface pointer in Impl is the
 * only state, and null means no file is open. Calls go open, then beginSheet/endSheet pairs, then
 * close; the destructor also closes.
 */
#include "pdf/graphics/platform/PdfPrintSurface.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>

namespace pdf {

struct PdfPrintSurface::Impl {
    cairo_surface_t* surface = nullptr;
};

PdfPrintSurface::PdfPrintSurface() : m_impl(std::make_unique<Impl>()) {}

PdfPrintSurface::~PdfPrintSurface() {
    close();
}

bool PdfPrintSurface::open(const std::string& path) {
    close();
    // This page size is only the starting one; beginSheet sets each sheet's own size. cairo
    // reports a failed create through the surface's status, so that is checked here rather than a
    // null pointer.
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), 595, 842);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATOR, "Calvarix manual reader");
    m_impl->surface = s;
    return true;
}

std::unique_ptr<PdfCanvas> PdfPrintSurface::beginSheet(double widthPt, double heightPt, int width, int height,
                                                       double pixelToPoint, double x, double y) {
    cairo_surface_t* s = m_impl->surface;
    // Rejects non-positive, NaN or infinite sizes and scale, and sheets above 14400 points on a
    // side.
    if (!s || !(widthPt > 0) || !(heightPt > 0) || !std::isfinite(widthPt) || !std::isfinite(heightPt) ||
        widthPt > 14400 || heightPt > 14400 || !(pixelToPoint > 0) || !std::isfinite(x) || !std::isfinite(y))
        return nullptr;
    cairo_pdf_surface_set_size(s, widthPt, heightPt);
    // The device transform maps the canvas's pixels onto the sheet; a canvas created now keeps it.
    cairo_surface_set_device_scale(s, pixelToPoint, pixelToPoint);
    cairo_surface_set_device_offset(s, x, y);
    auto canvas = std::make_unique<PdfCanvas>(s, width, height);
    return canvas->isValid() ? std::move(canvas) : nullptr;
}

void PdfPrintSurface::endSheet() {
    if (m_impl->surface) cairo_surface_show_page(m_impl->surface);
}

bool PdfPrintSurface::close() {
    cairo_surface_t* s = m_impl->surface;
    if (!s) return true;
    // The pointer is cleared before finishing, so a second close, or the destructor after a close,
    // returns true without touching the surface again.
    m_impl->surface = nullptr;
    cairo_surface_finish(s);
    bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

} // namespace pdf
