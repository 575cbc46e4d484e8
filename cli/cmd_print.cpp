// calvpdf print: the print job as a PDF file of sheets, drawn as the viewer's printing draws it.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"
#include "pdf/graphics/PdfPrintJob.h"
#include "pdf/model/PdfDocument.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace cli {

namespace {

// The whole text must parse as a number; trailing characters give NaN. stod throws
// invalid_argument or out_of_range, both logic_errors, and these also give NaN. The negated range
// test rejects NaN, since every comparison with NaN is false. Example: "12pt" with range 0 to 720
// uses 2 of 4 characters and is rejected.
double number(const std::string& text, double low, double high, const std::string& what) {
    double v = 0;
    try {
        size_t used = 0;
        v = std::stod(text, &used);
        if (used != text.size()) v = NAN;
    } catch (const std::logic_error&) {
        v = NAN;
    }
    if (!(v >= low && v <= high)) throw UsageError("bad " + what + ": " + text);
    return v;
}

// "A4", "A3", "A5", "Letter", "Legal" or "WxH" in points.
void parsePaper(const std::string& text, double& w, double& h) {
    // Sizes are in points. The ISO sizes come from millimetres times 72 / 25.4, e.g. A4's 210 mm
    // gives 595.2756. Names are matched case-sensitively.
    struct {
        const char* name;
        double w, h;
    } const papers[] = {{"A3", 841.8898, 1190.5512},
                        {"A4", 595.2756, 841.8898},
                        {"A5", 419.5276, 595.2756},
                        {"Letter", 612, 792},
                        {"Legal", 612, 1008}};
    for (auto& p : papers)
        if (text == p.name) {
            w = p.w, h = p.h;
            return;
        }
    // The text is split at its first 'x', e.g. "612x792", and each side must be 72 to 14400
    // points. A name in the wrong case, such as "a4", has no 'x' and is rejected.
    size_t x = text.find('x');
    if (x == std::string::npos) throw UsageError("bad paper: " + text);
    w = number(text.substr(0, x), 72, 14400, "paper width");
    h = number(text.substr(x + 1), 72, 14400, "paper height");
}

// Every option is checked before the document is loaded, so a usage error is reported even for an
// unreadable file.
int runPrint(const std::vector<std::string>& args) {
    ParsedArgs parsed = parseArgs(args, {"-o", "--output", "-p", "--pages", "--paper", "--margins", "--scale",
                                         "--orientation", "--rotate", "--dpi", "--password"});
    if (parsed.positional.size() != 1) throw UsageError("expected one FILE");
    // -o wins over --output when both are given.
    std::string output = parsed.value("-o", parsed.value("--output"));
    if (output.empty()) throw UsageError("give the job's file with -o OUT.pdf");
    pdf::PdfPrintSettings settings;
    parsePaper(parsed.value("--paper", "A4"), settings.sheetWidth, settings.sheetHeight);
    if (parsed.has("--margins")) {
        // One margin value, 0 to 720 points, is applied to all four sides.
        double m = number(parsed.value("--margins"), 0, 720, "margins");
        settings.marginLeft = settings.marginTop = settings.marginRight = settings.marginBottom = m;
    }
    if (parsed.has("--scale")) {
        // --fit is only a flag: alone it sets nothing here, so the settings' default scale mode is
        // kept. Given with --scale it is an error.
        if (parsed.has("--fit")) throw UsageError("--scale and --fit exclude each other");
        settings.scaleMode = pdf::PdfPrintScaleMode::Adjust;
        // The percent is truncated to an integer, e.g. "99.9" becomes 99.
        settings.scalePercent = int(number(parsed.value("--scale"), 10, 500, "scale (10 to 500 percent)"));
    }
    // Centring stays on along each axis unless its --no-center flag is given.
    settings.centerHorizontally = !parsed.has("--no-center-h");
    settings.centerVertically = !parsed.has("--no-center-v");
    std::string orientation = parsed.value("--orientation", "auto");
    if (orientation == "auto")
        settings.orientation = pdf::PdfPrintOrientation::Auto;
    else if (orientation == "portrait")
        settings.orientation = pdf::PdfPrintOrientation::Portrait;
    else if (orientation == "landscape")
        settings.orientation = pdf::PdfPrintOrientation::Landscape;
    else
        throw UsageError("the orientation must be auto, portrait or landscape: " + orientation);
    // Only these four exact strings are accepted; "+90" or "270" are rejected.
    std::string rotate = parsed.value("--rotate", "0");
    if (rotate == "0")
        settings.viewRotation = 0;
    else if (rotate == "90")
        settings.viewRotation = 270; // the viewer's plus 90 turns counter-clockwise
    else if (rotate == "-90")
        settings.viewRotation = 90;
    else if (rotate == "180")
        settings.viewRotation = 180;
    else
        throw UsageError("the rotation must be 0, 90, -90 or 180: " + rotate);
    settings.asImage = parsed.has("--image");
    // The resolution is checked even without --image.
    settings.dpi = number(parsed.value("--dpi", "300"), 36, 1200, "resolution (36 to 1200)");

    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], passwordFromArgs(parsed));
    // The page list is parsed after loading, because it needs the page count; -p wins over
    // --pages.
    if (parsed.has("-p") || parsed.has("--pages"))
        settings.pages = parsePageList(parsed.value("-p", parsed.value("--pages")), document.pageCount());
    // Progress is shown only when stderr is a terminal. The carriage return rewrites one line, and
    // a newline ends it at 100%.
    if (isatty(STDERR_FILENO)) {
        settings.progress = [](int percent) {
            std::fprintf(stderr, "\rprinting: %3d%%", percent);
            if (percent == 100) std::fputc('\n', stderr);
            std::fflush(stderr);
        };
    }
    std::signal(SIGXFSZ, SIG_IGN); // a file-size limit fails the write instead of ending the process
    pdf::PdfPrintResult result = pdf::PdfPrintJob::writePdf(document, output, settings);
    // The number of sheets comes from the print job's result.
    std::cout << output << ": " << result.sheets << " sheets\n";
    return 0;
}

const bool registered = registerCliCommand(
    {"print",
     "FILE -o OUT.pdf [-p PAGES] [--paper A4] [--margins PT] [--fit | --scale PCT] [--no-center-h] "
     "[--no-center-v] [--orientation auto|portrait|landscape] [--rotate 0|90|-90|180] [--image [--dpi N]] "
     "[--password PW]",
     "the print job as a PDF file of sheets (vectors, or bitmaps with --image)", &runPrint,
     "  -o OUT.pdf       the job's file (what the print dialog's print-to-file writes)\n"
     "  -p PAGES         pages to print, 1-based: \"1,3,5-9\" (default: all); each page once\n"
     "  --paper P        A3, A4, A5, Letter, Legal or WxH in points (default A4)\n"
     "  --margins PT     unprintable margin on every side, in points (default 0)\n"
     "  --fit            fit each page into the printable area (default)\n"
     "  --scale PCT      print at PCT percent of the page's size, 10 to 500\n"
     "  --no-center-h, --no-center-v   put the page at the left / top edge (with --scale)\n"
     "  --orientation O  auto (landscape for wide pages), portrait or landscape\n"
     "  --rotate R       view rotation as the viewer turns, counter-clockwise positive\n"
     "  --image          send bitmaps instead of vectors; --dpi N sets their resolution (default 300)\n"
     "  --password PW    password of an encrypted document\n"
     "Refused when the document forbids printing."});

} // namespace

} // namespace cli
