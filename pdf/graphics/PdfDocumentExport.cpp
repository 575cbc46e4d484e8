/*
 * Exports pages as raster images: each page's pixel size and resolution come from its crop box,
 * /Rotate, user unit and the requested zoom, width and view rotation, and the page is then
 * rendered. File exports first check the extraction permission and the page list, then run a
 * pipeline where the calling thread renders page k+1 while a second thread encodes page k, with at
 * most one encode in flight. Each output file is created under a fresh name in the target's folder
 * and renamed over the target only when complete; on failure the temporary file is removed.
 */
#include "pdf/graphics/PdfDocumentExport.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/graphics/platform/PdfPngWriter.h"
#include "pdf/graphics/platform/PdfTiffWriter.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <random>
#include <unistd.h>

namespace pdf {

namespace {

namespace fs = std::filesystem;

// The page's size in PDF units after its own /Rotate.
void pageSize(PdfPage& page, double& w, double& h, double& unit) {
    // An empty crop box falls back to the media box.
    PdfRectangle box = page.cropBox().normalized();
    if (box.isEmpty()) box = page.mediaBox().normalized();
    w = std::fabs(double(box.width()));
    h = std::fabs(double(box.height()));
    // Non-finite sizes become 0, so exportPageGeometry returns its default geometry.
    if (!std::isfinite(w) || !std::isfinite(h)) w = h = 0;
    // Brings any rotation, negative ones included, into 0..359: -90 gives 270, which swaps width
    // and height.
    int r = ((page.rotation() % 360) + 360) % 360;
    if (r == 90 || r == 270) std::swap(w, h);
    unit = page.userUnit();
    if (!std::isfinite(unit) || unit <= 0) unit = 1;
}

// The negated test also catches NaN; results run from 1 to 1e9 and fractions are truncated, e.g.
// 1055.9 gives 1055.
int clampSide(double v) {
    if (!(v >= 1)) return 1;
    return v > 1e9 ? 1000000000 : int(v);
}

// Creates an empty file with a fresh name beside target (the same folder, so the final rename
// does not cross file systems). Throws PdfException when the folder cannot be written.
std::string createTemporaryBeside(const std::string& target) {
    // Shared by all calls; being atomic, concurrent calls get different values, which are mixed
    // with the process id and a random value.
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target + ".part-" + std::to_string(::getpid()) + "-" +
                           std::to_string(seed() ^ (counter++ * 2654435761u));
        // O_EXCL makes the call fail when the name exists, so an existing file is never taken
        // over; EEXIST tries another name, up to 100 times, and any other error stops at once.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) break;
    }
    throw PdfException("Cannot write to " + fs::path(target).parent_path().string() + ": " +
                       std::strerror(errno));
}

// When the rename fails, the temporary file is deleted before throwing.
void renameOver(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
        fs::remove(from, ec);
        throw PdfException("Cannot write " + to);
    }
}

std::vector<int> chosenPages(PdfDocument& document, const PdfExportOptions& options) {
    // Order and duplicates are kept; every index is checked before anything is written, and the
    // message counts from 1 (index -1 reports page 0).
    std::vector<int> pages = options.pages;
    int count = document.pageCount();
    if (pages.empty()) {
        for (int i = 0; i < count; ++i)
            pages.push_back(i);
    }
    for (int index : pages)
        if (index < 0 || index >= count)
            throw PdfException("Page " + std::to_string(index + 1) + " does not exist");
    return pages;
}

// Percentages of one stage of n tasks; only changes are reported.
class ProgressStage {
public:
    // The report function is held by reference, so it must outlive the stage; constructing reports
    // 0 at once, or 100 for no tasks.
    ProgressStage(const std::function<void(int)>& report, size_t tasks) : m_report(report), m_tasks(tasks) {
        send();
    }
    void advance() {
        ++m_done;
        send();
    }

private:
    void send() {
        // Integer percentages: with 3 tasks the reports are 0, 33, 66, 100.
        int percent = m_tasks ? int(m_done * 100 / m_tasks) : 100;
        // m_last starts at -1, so the first value is always reported.
        if (percent == m_last || !m_report) return;
        m_last = percent;
        m_report(percent);
    }
    const std::function<void(int)>& m_report;
    size_t m_tasks, m_done = 0;
    int m_last = -1;
};

using PageEncoder = std::function<void(PdfRenderResult& page, int pageIndex, size_t ordinal, double dpi)>;

// Renders the pages in order; page k is encoded on a second thread while page k+1 renders.
// Returns false when cancelled. Errors of the encoder are rethrown after it has stopped.
bool runPipeline(PdfDocument& document, const std::vector<int>& pages, const PdfExportOptions& options,
                 const PageEncoder& encode, PdfExportResult& result) {
    ProgressStage stage(options.progress, pages.size());
    std::future<double> pending; // the encoder's seconds
    // get() waits for the encoder and throws its error, in which case the page is neither counted
    // nor timed.
    auto finishPending = [&] {
        if (!pending.valid()) return;
        result.encodeSeconds += pending.get(); // rethrows the encoder's exception
        ++result.pagesWritten;
        stage.advance();
    };
    auto isCancelled = [&] { return options.cancelled && options.cancelled(); };
    try {
        for (size_t i = 0; i < pages.size(); ++i) {
            // Cancelling before a render still lets the pending encode finish, so its file is
            // complete.
            if (isCancelled()) {
                finishPending();
                return false;
            }
            PdfExportPageGeometry g =
                exportPageGeometry(document, pages[i], options.zoomFactor, 0, options.rotation);
            PdfRenderParameters params;
            params.dpi = g.dpi;
            params.rotation = exportRotationDegrees(options.rotation);
            params.width = g.width;
            params.height = g.height;
            params.cancelled = options.cancelled;
            auto started = std::chrono::steady_clock::now();
            // Held by shared pointer so the bitmap stays alive in the encoder task after the loop
            // moves on.
            auto page = std::make_shared<PdfRenderResult>(renderPage(document, pages[i], params));
            result.renderSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (page->cancelled) {
                finishPending();
                return false;
            }
            // Waiting here before launching the next encode keeps one encoder at a time, in page
            // order, so a TIFF writer receives its pages sequentially.
            finishPending();
            int index = pages[i];
            double dpi = g.dpi;
            // The loop position i is passed as the ordinal, the slot of this page in the caller's
            // list.
            pending = std::async(std::launch::async, [&encode, page, index, i, dpi] {
                auto begun = std::chrono::steady_clock::now();
                encode(*page, index, i, dpi);
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
            });
        }
        finishPending();
    } catch (...) {
        // The encoder refers to the caller's encode function and locals, so it must stop before
        // the exception leaves; after a failed get() the future is no longer valid and there is
        // nothing to wait for.
        if (pending.valid()) pending.wait();
        throw;
    }
    return true;
}

} // namespace

// The viewer's turn becomes clockwise degrees: plus 90 (counter-clockwise) is 270.
int exportRotationDegrees(PdfExportRotation rotation) {
    switch (rotation) {
    case PdfExportRotation::Plus90:
        return 270;
    case PdfExportRotation::Minus90:
        return 90;
    case PdfExportRotation::Rotate180:
        return 180;
    default:
        return 0;
    }
}

PdfExportPageGeometry exportPageGeometry(PdfDocument& document, int pageIndex, double zoomFactor,
                                         int fixedWidth, PdfExportRotation rotation) {
    PdfExportPageGeometry g;
    PdfPage* page = document.page(pageIndex);
    if (!page) return g;
    double w = 0, h = 0, unit = 1;
    pageSize(*page, w, h, unit);
    // A missing page or a zero-sized one yields the default 1x1 geometry at 96 dpi.
    if (w <= 0 || h <= 0) return g;
    if (!std::isfinite(zoomFactor) || zoomFactor <= 0) zoomFactor = 1;
    if (fixedWidth > 0) {
        // The fixed width is measured across the page before the view rotation.
        g.scale = fixedWidth / w;
        g.width = fixedWidth;
        g.height = clampSide(std::round(fixedWidth * h / w));
        g.dpi = g.scale * 72.0 / unit;
    } else {
        // Example: zoom 1 and unit 1 give scale 1.333, so a 612x792 page becomes 816x1056 at 96
        // dpi.
        g.scale = unit * zoomFactor * 96.0 / 72.0;
        g.width = clampSide(w * g.scale);
        g.height = clampSide(h * g.scale);
        g.dpi = zoomFactor * 96.0;
    }
    // The swap comes after sizing, so a fixed width applies to the page before the view rotation.
    if (rotation == PdfExportRotation::Plus90 || rotation == PdfExportRotation::Minus90)
        std::swap(g.width, g.height);
    return g;
}

void PdfDocumentExport::checkPermission(PdfDocument& document) {
    PdfSecurityHandler* security = document.securityHandler();
    // A document without a security handler is always allowed.
    if (security && !security->allowContentExtraction()) throw PdfException(kExportNotAllowedMessage);
}

PdfRenderResult PdfDocumentExport::exportToBitmapByZoomFactor(PdfDocument& document, int pageIndex,
                                                              PdfExportRotation rotation,
                                                              const std::function<bool()>& cancelled,
                                                              double zoomFactor) {
    // Unlike the file exports, no permission check or page validation happens here.
    PdfExportPageGeometry g = exportPageGeometry(document, pageIndex, zoomFactor, 0, rotation);
    PdfRenderParameters params;
    params.dpi = g.dpi;
    params.rotation = exportRotationDegrees(rotation);
    params.width = g.width;
    params.height = g.height;
    params.cancelled = cancelled;
    return renderPage(document, pageIndex, params);
}

PdfRenderResult PdfDocumentExport::exportToBitmapBySize(PdfDocument& document, int pageIndex, int width,
                                                        const std::function<bool()>& cancelled,
                                                        PdfExportRotation rotation) {
    PdfExportPageGeometry g = exportPageGeometry(document, pageIndex, 1, width, rotation);
    PdfRenderParameters params;
    params.dpi = g.dpi;
    params.rotation = exportRotationDegrees(rotation);
    params.width = g.width;
    params.height = g.height;
    params.cancelled = cancelled;
    return renderPage(document, pageIndex, params);
}

PdfExportResult PdfDocumentExport::exportToBitmaps(PdfDocument& document, const std::string& folder,
                                                   const std::string& prefix,
                                                   const PdfExportOptions& options) {
    checkPermission(document);
    std::vector<int> pages = chosenPages(document, options);
    // Only "/" is rejected, so the files land directly in the folder.
    if (prefix.find('/') != std::string::npos)
        throw PdfException("The file name prefix cannot contain \"/\"");
    fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
    std::error_code ec;
    // create_directory makes one level; a missing parent makes it fail with the error message.
    if (!fs::is_directory(dir, ec)) {
        fs::create_directory(dir, ec);
        if (ec) throw PdfException("Cannot create the folder " + dir.string() + ": " + ec.message());
    }
    PdfExportResult result;
    // Indexed by ordinal, so the files come out in list order and pages never encoded leave empty
    // slots that are skipped; a page listed twice writes the same target twice.
    std::vector<std::string> written(pages.size());
    PageEncoder encode = [&](PdfRenderResult& page, int pageIndex, size_t ordinal, double dpi) {
        std::string target = (dir / (prefix + std::to_string(pageIndex) + ".png")).string();
        std::string temp = createTemporaryBeside(target);
        const PdfBitmap& b = page.bitmap;
        if (!writePng(temp, b.pixels.data(), b.width, b.height, b.stride, dpi)) {
            // A failed encode deletes its temporary file; the target is untouched.
            std::remove(temp.c_str());
            throw PdfException("Cannot write " + target);
        }
        renameOver(temp, target);
        written[ordinal] = target;
    };
    // runPipeline returns only after the encoder has stopped, so written is safe to read here.
    result.cancelled = !runPipeline(document, pages, options, encode, result);
    for (auto& name : written)
        if (!name.empty()) result.files.push_back(name);
    return result;
}

PdfExportResult PdfDocumentExport::exportToTIFF(PdfDocument& document, const std::string& fileName,
                                                const PdfExportOptions& options) {
    checkPermission(document);
    std::vector<int> pages = chosenPages(document, options);
    // Reached only when the document itself has no pages, since a non-empty list was kept as
    // given.
    if (pages.empty()) throw PdfException("The document has no pages");
    std::string temp = createTemporaryBeside(fileName);
    PdfExportResult result;
    try {
        PdfTiffWriter writer;
        if (!writer.open(temp)) throw PdfException("Cannot write " + fileName);
        int total = int(pages.size());
        // The ordinal and total let the writer place each page in the multi-page file.
        PageEncoder encode = [&](PdfRenderResult& page, int, size_t ordinal, double dpi) {
            const PdfBitmap& b = page.bitmap;
            if (!writer.addPage(b.pixels.data(), b.width, b.height, b.stride, dpi, int(ordinal), total))
                throw PdfException("Cannot write " + fileName);
        };
        result.cancelled = !runPipeline(document, pages, options, encode, result);
        // The writer is closed even on cancel, before its temporary file is deleted.
        bool closed = writer.close();
        if (result.cancelled) {
            std::remove(temp.c_str());
            return result;
        }
        if (!closed) throw PdfException("Cannot write " + fileName);
        renameOver(temp, fileName);
    } catch (...) {
        std::remove(temp.c_str());
        throw;
    }
    result.files.push_back(fileName);
    return result;
}

} // namespace pdf
