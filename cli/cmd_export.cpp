// calvpdf export: pages into one multi-page TIFF or into PNG files, as the viewer's export does.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"
#include "pdf/graphics/PdfDocumentExport.h"
#include "pdf/model/PdfDocument.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace cli {

namespace {

// Accepts an optional trailing percent sign and returns a factor, so "150%" or "150" gives 1.5.
// When text is left over after the number, or there is no number at all, zoom stays 0 and the
// range check below refuses it.
double parseZoom(std::string text) {
    if (!text.empty() && text.back() == '%') text.pop_back();
    double zoom = 0;
    try {
        size_t used = 0;
        zoom = std::stod(text, &used);
        if (used != text.size()) zoom = 0;
    } catch (const std::logic_error&) {
    }
    // The negated test also refuses NaN, because every comparison with NaN is false. Only 10 to
    // 500 percent passes, which is a factor of 0.1 to 5.
    if (!(zoom >= 10 && zoom <= 500)) throw UsageError("the zoom must be 10 to 500 (percent): " + text);
    return zoom / 100;
}

// "270" and "-90" map to the same turn. Anything else, including an empty text, is a usage error.
pdf::PdfExportRotation parseRotation(const std::string& text) {
    if (text == "0") return pdf::PdfExportRotation::None;
    if (text == "90") return pdf::PdfExportRotation::Plus90;
    if (text == "-90" || text == "270") return pdf::PdfExportRotation::Minus90;
    if (text == "180") return pdf::PdfExportRotation::Rotate180;
    throw UsageError("the rotation must be 0, 90, -90 or 180: " + text);
}

int runExport(const std::vector<std::string>& args) {
    ParsedArgs parsed = parseArgs(
        args, {"--tiff", "--png", "--prefix", "-z", "--zoom", "-p", "--pages", "--rotate", "--password"});
    if (parsed.positional.size() != 1) throw UsageError("expected one FILE");
    bool tiff = parsed.has("--tiff"), png = parsed.has("--png");
    // Exactly one target must be given: both options or neither are refused the same way.
    if (tiff == png) throw UsageError("give either --tiff OUT.tif or --png DIR");
    std::string target = tiff ? parsed.value("--tiff") : parsed.value("--png");
    if (target.empty()) throw UsageError("the target is empty");
    if (tiff && parsed.has("--prefix")) throw UsageError("--prefix goes with --png");
    pdf::PdfExportOptions options;
    // -z wins when both spellings are given, because --zoom only supplies the fallback of the -z
    // lookup. With neither, "100" gives a factor of 1.
    options.zoomFactor = parseZoom(parsed.value("-z", parsed.value("--zoom", "100")));
    options.rotation = parseRotation(parsed.value("--rotate", "0"));
    std::string pagesText = parsed.value("-p", parsed.value("--pages"));

    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], passwordFromArgs(parsed));
    // The page list is parsed only after loading, because checking it needs the page count. When
    // it is left empty, every page is exported, as the total below assumes.
    if (parsed.has("-p") || parsed.has("--pages"))
        options.pages = parsePageList(pagesText, document.pageCount());
    size_t total = options.pages.empty() ? size_t(document.pageCount()) : options.pages.size();
    // Progress is drawn only on a terminal, since each update rewrites the same line with a
    // carriage return.
    if (isatty(STDERR_FILENO)) {
        options.progress = [total](int percent) {
            std::fprintf(stderr, "\rexporting %zu pages: %3d%%", total, percent);
            if (percent == 100) std::fputc('\n', stderr);
            std::fflush(stderr);
        };
    }
    // A file-size limit makes the write fail with an error instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Both exports take the same zoom, rotation and page options. The PNG files get the prefix
    // "Image_" unless --prefix gives another, which may be empty.
    pdf::PdfExportResult result = tiff ? pdf::PdfDocumentExport::exportToTIFF(document, target, options)
                                       : pdf::PdfDocumentExport::exportToBitmaps(
                                             document, target, parsed.value("--prefix", "Image_"), options);
    // Each written file is printed on its own line, so scripts can read the results from standard
    // output.
    for (const auto& file : result.files)
        std::cout << file << "\n";
    if (parsed.has("--timings"))
        std::fprintf(stderr, "render %.3f s, encode %.3f s (on a second thread)\n", result.renderSeconds,
                     result.encodeSeconds);
    return 0;
}

const bool registered = registerCliCommand(
    {"export",
     "FILE (--tiff OUT.tif | --png DIR [--prefix P]) [-z ZOOM%] [-p PAGES] [--rotate 0|90|-90|180] "
     "[--password PW]",
     "pages into one multi-page TIFF or into PNG files", &runExport,
     "  --tiff OUT.tif  one TIFF file, one page per directory (24-bit RGB, Deflate)\n"
     "  --png DIR       one PNG per page: DIR/PREFIX + page index from 0 + .png\n"
     "  --prefix P      file name prefix of the PNG files (default Image_; may be empty)\n"
     "  -z ZOOM         zoom in percent, 10 to 500 (default 100: 96 pixels per inch)\n"
     "  -p PAGES        pages to export, 1-based: \"1,3,5-9\" (default: all); each page once\n"
     "  --rotate R      view rotation as the viewer turns, counter-clockwise positive: 0, 90, -90 or 180\n"
     "  --password PW   password of an encrypted document\n"
     "  --timings       say on stderr how long drawing and encoding took\n"
     "Prints the names of the files written. Refused when the document forbids extracting its content."});

} // namespace

} // namespace cli
