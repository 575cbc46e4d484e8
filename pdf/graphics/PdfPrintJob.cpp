/*
 * Places each chosen page on a printer sheet and writes the job as a PDF of sheets. printSheetFor
 * derives orientation, scale and position from the page's rotated size and the settings. writePdf
 * checks permission and inputs, reserves a temporary file beside the target, and draws each page
 * onto its sheet either as a rendered bitmap or as vectors through drawPage. It reports progress
 * per page and renames the temporary over the target only when every page was written.
 */
#include "pdf/graphics/PdfPrintJob.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/graphics/platform/PdfPrintSurface.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace pdf {

namespace {

// The page's size in points after its own /Rotate and the view rotation.
void rotatedPageSize(PdfPage& page, int viewRotation, double& w, double& h) {
    PdfRectangle box = page.cropBox().normalized();
    if (box.isEmpty()) box = page.mediaBox().normalized();
    double unit = page.userUnit();
    if (!std::isfinite(unit) || unit <= 0) unit = 1;
    // Sizes are in points: a box 612 units wide with /UserUnit 2 gives 1224.
    w = std::fabs(double(box.width())) * unit;
    h = std::fabs(double(box.height())) * unit;
    if (!std::isfinite(w) || !std::isfinite(h)) w = h = 0;
    // The sum is not rounded to quarter turns here, so a total of 45 swaps nothing.
    int r = (((page.rotation() + viewRotation) % 360) + 360) % 360;
    if (r == 90 || r == 270) std::swap(w, h);
}

// O_EXCL makes the creation fail when the name exists, so two jobs never share a temporary; up to
// 100 names are tried, and any error other than EEXIST ends the tries at once.
std::string temporaryBeside(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target + ".part-" + std::to_string(::getpid()) + "-" +
                           std::to_string(seed() ^ (counter++ * 2654435761u));
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) break;
    }
    // After 100 clashes errno is still EEXIST, and that is the reason reported.
    throw PdfException("Cannot write " + target + ": " + std::strerror(errno));
}

// 450 gives 90 and -45 gives 315, rounded down to 270.
int normalizedDegrees(int degrees) {
    return ((((degrees % 360) + 360) % 360) / 90) * 90;
}

} // namespace

PdfPrintSheet printSheetFor(PdfDocument& document, int pageIndex, const PdfPrintSettings& settings) {
    PdfPrintSheet sheet;
    double pw = 0, ph = 0;
    // A missing page leaves 0 x 0, which gives scale 1 and portrait unless Landscape is asked for.
    if (PdfPage* page = document.page(pageIndex))
        rotatedPageSize(*page, normalizedDegrees(settings.viewRotation), pw, ph);
    sheet.landscape = settings.orientation == PdfPrintOrientation::Landscape ||
                      (settings.orientation == PdfPrintOrientation::Auto && pw > ph);
    double left = settings.marginLeft, top = settings.marginTop, right = settings.marginRight,
           bottom = settings.marginBottom;
    sheet.width = settings.sheetWidth;
    sheet.height = settings.sheetHeight;
    if (sheet.landscape) {
        // The sheet turned by 90 degrees: its margins turn with it.
        std::swap(sheet.width, sheet.height);
        double l = left, t = top, r = right, b = bottom;
        // Margins left 10, top 20, right 30, bottom 40 become 20, 30, 40, 10.
        left = t, top = r, right = b, bottom = l;
    }
    double cx = left, cy = top;
    double cw = std::max(0.0, sheet.width - left - right), ch = std::max(0.0, sheet.height - top - bottom);
    bool fit = settings.scaleMode == PdfPrintScaleMode::Fit;
    if (pw <= 0 || ph <= 0) {
        sheet.scale = 1;
    } else if (fit) {
        // A 612 x 792 page on a 595 x 842 area: min(0.972, 1.063) = 0.972.
        sheet.scale = std::min(cw / pw, ch / ph);
    } else {
        // 5 percent gives 0.1 and 1000 gives 5.
        sheet.scale = std::clamp(settings.scalePercent, 10, 500) / 100.0;
    }
    // A zero-sized printable area makes Fit give 0; this and any NaN fall back to 1.
    if (!(sheet.scale > 0) || !std::isfinite(sheet.scale)) sheet.scale = 1;
    sheet.pageWidth = pw * sheet.scale;
    sheet.pageHeight = ph * sheet.scale;
    // A page larger than the area gets a negative offset and overhangs both edges equally.
    sheet.x = cx + (cw - sheet.pageWidth) / 2;
    sheet.y = cy + (ch - sheet.pageHeight) / 2;
    if (!fit && !settings.centerHorizontally) sheet.x = cx;
    if (!fit && !settings.centerVertically) sheet.y = cy;
    return sheet;
}

void PdfPrintJob::checkPermission(PdfDocument& document) {
    PdfSecurityHandler* security = document.securityHandler();
    if (security && !security->allowPrinting()) throw PdfException(kPrintNotAllowedMessage);
}

PdfPrintResult PdfPrintJob::writePdf(PdfDocument& document, const std::string& path,
                                     const PdfPrintSettings& settings) {
    checkPermission(document);
    std::vector<int> pages = settings.pages;
    const int count = document.pageCount();
    // Listed pages keep their order and duplicates, each printed as its own sheet.
    if (pages.empty())
        for (int i = 0; i < count; ++i)
            pages.push_back(i);
    for (int index : pages)
        if (index < 0 || index >= count)
            throw PdfException("Page " + std::to_string(index + 1) + " does not exist");
    // Only reached when the document has no pages at all.
    if (pages.empty()) throw PdfException("The document has no pages");
    if (!(settings.sheetWidth > 0) || !(settings.sheetHeight > 0) || settings.sheetWidth > 14400 ||
        settings.sheetHeight > 14400)
        throw PdfException("Unusable paper size");
    // A NaN or infinite dpi becomes 300 before the clamp.
    const double dpi = std::clamp(std::isfinite(settings.dpi) ? settings.dpi : 300, 36.0, 1200.0);
    const int viewRotation = normalizedDegrees(settings.viewRotation);

    std::string temp = temporaryBeside(path);
    PdfPrintResult result;
    try {
        PdfPrintSurface surface;
        if (!surface.open(temp)) throw PdfException("Cannot write " + path);
        int lastPercent = -1;
        // The callback fires only when the percentage changes; three pages report 0, 33, 66, 100.
        auto report = [&](size_t done) {
            int percent = int(done * 100 / pages.size());
            if (percent != lastPercent && settings.progress) settings.progress(percent);
            lastPercent = percent;
        };
        report(0);
        for (size_t i = 0; i < pages.size(); ++i) {
            // The cancel is polled before each page; result.sheets keeps the count of finished
            // sheets.
            if (settings.cancelled && settings.cancelled()) {
                result.cancelled = true;
                break;
            }
            PdfPrintSheet sheet = printSheetFor(document, pages[i], settings);
            PdfPage* page = document.page(pages[i]);
            double unit = page ? page->userUnit() : 1;
            if (!std::isfinite(unit) || unit <= 0) unit = 1;
            PdfRenderParameters params;
            params.rotation = viewRotation;
            params.printing = true;
            params.cancelled = settings.cancelled;
            // Pixels of the printer's size on paper: dpi pixels per inch after the sheet's scale.
            params.dpi = dpi * sheet.scale / unit;
            int width = 1, height = 1;
            pageBitmapSize(document, pages[i], params, width, height);
            // pageBitmapSize may have shrunk the bitmap to its limits; points per pixel comes from
            // the real width, so the page still fills its placed size.
            double pixelToPoint = width > 0 ? sheet.pageWidth / width : 1;
            if (settings.asImage) {
                params.background = 0xFFFFFFFF;
                PdfRenderResult r = renderPage(document, pages[i], params);
                if (r.cancelled) {
                    result.cancelled = true;
                    break;
                }
                const PdfBitmap& b = r.bitmap;
                // The size comes from the rendered bitmap itself, which may be the 1x1 fallback of
                // an unreadable page.
                auto canvas = surface.beginSheet(sheet.width, sheet.height, b.width, b.height,
                                                 sheet.pageWidth / b.width, sheet.x, sheet.y);
                if (canvas) {
                    // The matrix stretches the image's unit square over the bitmap's pixel size.
                    canvas->drawImage(b.pixels.data(), b.width, b.height, b.stride,
                                      PdfMatrix{double(b.width), 0, 0, double(b.height), 0, 0}, 1, false);
                    canvas.reset();
                }
            } else {
                // drawPage paints no background at alpha 0, so the sheet stays unpainted under the
                // page.
                params.background = 0; // the paper is the background
                auto canvas = surface.beginSheet(sheet.width, sheet.height, width, height, pixelToPoint,
                                                 sheet.x, sheet.y);
                if (canvas) {
                    PdfRenderResult r = drawPage(document, pages[i], params, *canvas);
                    canvas.reset();
                    // Breaking here skips endSheet, so the unfinished sheet is not counted.
                    if (r.cancelled) {
                        result.cancelled = true;
                        break;
                    }
                }
            }
            surface.endSheet();
            ++result.sheets;
            report(i + 1);
        }
        // Closed before the cancel check so a cancelled job closes the surface too.
        bool closed = surface.close();
        if (result.cancelled) {
            // A cancel removes the temporary and leaves the target untouched.
            std::remove(temp.c_str());
            return result;
        }
        if (!closed) throw PdfException("Cannot write " + path);
        std::error_code ec;
        std::filesystem::rename(temp, path, ec);
        if (ec) throw PdfException("Cannot write " + path);
    } catch (...) {
        std::remove(temp.c_str());
        throw;
    }
    return result;
}

} // namespace pdf
