// A print job as a PDF file of sheets: each sheet a page of its own size, onto which rendered
// pages draw as vectors (text stays text, line art stays sharp) or bitmaps are placed.
#pragma once

#include "pdf/graphics/platform/PdfCanvas.h"

#include <memory>
#include <string>

namespace pdf {

class PdfPrintSurface {
public:
    PdfPrintSurface();
    ~PdfPrintSurface();
    PdfPrintSurface(const PdfPrintSurface&) = delete;
    PdfPrintSurface& operator=(const PdfPrintSurface&) = delete;

    // Creates the file. False when it cannot be created.
    bool open(const std::string& path);
    // Starts a sheet of widthPt x heightPt points. The canvas covers width x height pixels, each
    // pixelToPoint points wide, with its top-left corner at (x, y) points from the sheet's
    // top-left corner. Null when the sizes are unusable.
    std::unique_ptr<PdfCanvas> beginSheet(double widthPt, double heightPt, int width, int height,
                                          double pixelToPoint, double x, double y);
    // Ends the sheet begun last (its canvas must be gone).
    void endSheet();
    // Writes out the file. False when anything could not be written.
    bool close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace pdf
