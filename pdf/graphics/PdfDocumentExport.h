// Pages of a document as raster images: one page into a bitmap, every chosen page into PNG
// files in a folder, or into one multi-page TIFF file. Export counts as extracting the content,
// so a document that forbids it is refused.
#pragma once

#include "pdf/graphics/PdfPageRenderer.h"

#include <functional>
#include <string>
#include <vector>

namespace pdf {

class PdfDocument;

// The message of a refused export.
inline constexpr const char* kExportNotAllowedMessage =
    "The document does not allow its content to be extracted.";

// The view rotation of an export, as the viewer turns: none, plus 90 (counter-clockwise), minus
// 90 (clockwise), 180 degrees.
enum class PdfExportRotation { None = 0, Plus90 = 1, Minus90 = 2, Rotate180 = 3 };

// Degrees clockwise for the renderer: 0, 270, 90, 180.
int exportRotationDegrees(PdfExportRotation rotation);

// Size and scale of one exported page.
struct PdfExportPageGeometry {
    double scale = 1; // pixels per PDF unit
    double dpi = 96;  // the resolution the pixels stand for (scale x 72 / user unit)
    int width = 1;
    int height = 1;
};

// With a fixed width (> 0): scale = width / page width, height = round(width x page height /
// page width). Otherwise scale = user unit x zoom x 96 / 72 and the sizes are the page's size x
// scale, truncated. The page size is its crop box after /Rotate; for a rotation by 90 degrees
// either way, width and height change places. Sizes are at least 1.
PdfExportPageGeometry exportPageGeometry(PdfDocument& document, int pageIndex, double zoomFactor,
                                         int fixedWidth, PdfExportRotation rotation);

struct PdfExportOptions {
    double zoomFactor = 1; // 1 = 100 %
    PdfExportRotation rotation = PdfExportRotation::None;
    std::vector<int> pages;                    // 0-based; empty = every page
    std::function<bool()> cancelled;           // polled between pages and while a page draws
    std::function<void(int percent)> progress; // each change of the percentage, on the calling thread
};

struct PdfExportResult {
    bool cancelled = false;
    int pagesWritten = 0;
    std::vector<std::string> files; // what was written (PNG: one per page; TIFF: the file)
    double renderSeconds = 0;       // drawing the pages (calling thread)
    double encodeSeconds = 0;       // encoding and writing them (second thread, overlapping)
};

class PdfDocumentExport {
public:
    // Throws PdfException with kExportNotAllowedMessage when the document forbids extraction.
    static void checkPermission(PdfDocument& document);

    static PdfRenderResult exportToBitmapByZoomFactor(PdfDocument& document, int pageIndex,
                                                      PdfExportRotation rotation,
                                                      const std::function<bool()>& cancelled,
                                                      double zoomFactor);
    static PdfRenderResult exportToBitmapBySize(PdfDocument& document, int pageIndex, int width,
                                                const std::function<bool()>& cancelled,
                                                PdfExportRotation rotation);

    // One PNG per page: folder/prefix + page index (from 0) + ".png". The folder is created
    // when missing (one level). Each file is written beside its target and renamed when
    // complete, so a failure or a cancel leaves no half-written file (finished ones stay).
    // Throws PdfException on a write failure or a refused document.
    static PdfExportResult exportToBitmaps(PdfDocument& document, const std::string& folder,
                                           const std::string& prefix, const PdfExportOptions& options);

    // One multi-page TIFF. Written to a temporary file beside the target and renamed over it only
    // when every page was written: a cancel or a failure leaves the target as it was. Throws
    // PdfException on a write failure or a refused document.
    static PdfExportResult exportToTIFF(PdfDocument& document, const std::string& fileName,
                                        const PdfExportOptions& options);
};

} // namespace pdf
