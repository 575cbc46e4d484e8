// Printing: where each page goes on its sheet (scale, centring, orientation) and the print job
// as a PDF file of sheets, drawn as vectors through our renderer or, when asked, as bitmaps.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pdf {

class PdfDocument;

// The message of refused printing.
inline constexpr const char* kPrintNotAllowedMessage = "The document does not allow printing.";

enum class PdfPrintScaleMode { Adjust, Fit }; // a percentage of the page's size, or fit the printable area
enum class PdfPrintOrientation { Auto, Portrait, Landscape };

struct PdfPrintSettings {
    // The sheet in portrait, in points (1/72 inch), and its printable area's margins.
    double sheetWidth = 595.2756; // A4
    double sheetHeight = 841.8898;
    double marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    PdfPrintScaleMode scaleMode = PdfPrintScaleMode::Fit;
    int scalePercent = 100; // Adjust: 10 to 500
    bool centerHorizontally = true;
    bool centerVertically = true;
    PdfPrintOrientation orientation = PdfPrintOrientation::Auto;
    int viewRotation = 0;   // degrees clockwise added to the page's own: 0, 90, 180, 270
    bool asImage = false;   // bitmaps at dpi instead of vectors
    double dpi = 300;       // resolution of bitmaps (and of what a vector page rasterises inside)
    std::vector<int> pages; // 0-based; empty = every page
    std::function<bool()> cancelled;
    std::function<void(int percent)> progress;
};

// One page on its sheet, in points from the sheet's top-left corner.
struct PdfPrintSheet {
    double width = 0, height = 0; // the sheet, turned for landscape
    bool landscape = false;
    double scale = 1;                     // points per PDF unit
    double x = 0, y = 0;                  // top-left corner of the placed page
    double pageWidth = 0, pageHeight = 0; // the placed page's size in points
};

// The Part of printing that decides placement: landscape (Auto: when the page after the view
// rotation is wider than high), the scale (Adjust: percent / 100; Fit: the smaller of the
// printable area's width and height over the page's), then the page centred on the printable
// area or put at its left / top edge when a centring is off (Fit always centres).
PdfPrintSheet printSheetFor(PdfDocument& document, int pageIndex, const PdfPrintSettings& settings);

struct PdfPrintResult {
    bool cancelled = false;
    int sheets = 0;
};

class PdfPrintJob {
public:
    // Throws PdfException with kPrintNotAllowedMessage when the document forbids printing.
    static void checkPermission(PdfDocument& document);
    // Writes the job as a PDF file: one sheet per chosen page. Written beside the target and
    // renamed over it when complete; a cancel or a failure leaves the target as it was.
    // Throws PdfException when the file cannot be written or printing is refused.
    static PdfPrintResult writePdf(PdfDocument& document, const std::string& path,
                                   const PdfPrintSettings& settings);
};

} // namespace pdf
