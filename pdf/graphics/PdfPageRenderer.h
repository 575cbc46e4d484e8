// Drawing one page into a bitmap: the entry point the viewer, the export and calvpdf share.
#pragma once

#include "pdf/graphics/PdfPageGeometry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pdf {

class PdfDocument;
class PdfCanvas;

// 32-bit premultiplied ARGB in native byte order (cairo's ARGB32, Qt's ARGB32_Premultiplied).
struct PdfBitmap {
    int width = 0;
    int height = 0;
    int stride = 0; // bytes per row
    std::vector<uint8_t> pixels;
    bool isNull() const { return width <= 0 || height <= 0; }
};

struct PdfRenderParameters {
    double dpi = 96;  // pixels per inch; a PDF unit is 1/72 inch
    int rotation = 0; // view rotation added to the page's own: 0, 90, 180, 270
    bool drawAnnotations = true;
    bool printing = false;
    uint32_t background = 0xFFFFFFFF; // ARGB painted before the page
    // When both are positive: the bitmap's size in pixels, the page drawn at the dpi's scale from
    // the top-left corner (the export rounds its sizes down). Ignored above the surface limits.
    int width = 0;
    int height = 0;
    // Polled before every content command; true stops drawing (the bitmap keeps what was drawn).
    std::function<bool()> cancelled;
};

struct PdfRenderResult {
    PdfBitmap bitmap;
    PdfPageGeometry geometry; // where the page's user space lies on the bitmap
    bool cancelled = false;
    int skippedCommands = 0; // commands that failed and were stepped over
    std::string error;       // set when the page could not be drawn at all
};

// Where a page drawn with these parameters lands (PdfPageGeometry::of); a 1x1 page when the page is
// out of range or its boxes cannot be read.
PdfPageGeometry pageGeometry(PdfDocument& document, int pageIndex, const PdfRenderParameters& params);

// Size in pixels of a page drawn with these parameters (crop box, rotation, dpi); at least 1x1.
void pageBitmapSize(PdfDocument& document, int pageIndex, const PdfRenderParameters& params, int& width,
                    int& height);

// Draws a page (0-based). Takes the page's lock. Never throws for malformed content.
PdfRenderResult renderPage(PdfDocument& document, int pageIndex, const PdfRenderParameters& params);

// Draws a page onto a canvas of the size pageBitmapSize gives (a printing surface, say); the
// background is painted only when it is not transparent. The result's bitmap stays empty.
PdfRenderResult drawPage(PdfDocument& document, int pageIndex, const PdfRenderParameters& params,
                         PdfCanvas& canvas);

} // namespace pdf
