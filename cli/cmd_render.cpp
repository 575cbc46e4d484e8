// calvpdf render: pages drawn into PNG files.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"
#include "pdf/base/PdfException.h"
#include "pdf/graphics/PdfImageExport.h"
#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/model/PdfDocument.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace cli {

namespace {

// Replaces each "%d" with the page number and each "%%" with one "%". Every other character,
// including a lone '%', is copied. Example: "p%d-%%.png" for page 4 gives "p4-%.png".
std::string outputName(const std::string& pattern, int pageNumber) {
    std::string out;
    bool used = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd') {
            out += std::to_string(pageNumber);
            used = true;
            ++i;
        } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += pattern[i];
        }
    }
    (void)used;
    return out;
}

int runRender(const std::vector<std::string>& args) {
    ParsedArgs parsed =
        parseArgs(args, {"-p", "--pages", "-r", "--resolution", "-o", "--output", "--password"});
    if (parsed.positional.size() != 1) throw UsageError("expected one FILE");
    std::string pagesText = parsed.value("-p", parsed.value("--pages"));
    // The default is 96 dpi; -r wins over --resolution, as -o wins over --output.
    std::string dpiText = parsed.value("-r", parsed.value("--resolution", "96"));
    std::string pattern = parsed.value("-o", parsed.value("--output", "page-%d.png"));
    bool noOutput = parsed.has("--no-output");
    double dpi = 0;
    try {
        size_t used = 0;
        // Trailing text sets dpi back to 0. A stod exception leaves it at 0. Either way the range
        // check below rejects it.
        dpi = std::stod(dpiText, &used);
        if (used != dpiText.size()) dpi = 0;
    } catch (const std::logic_error&) {
    }
    // dpi must lie in (0, 4800]. NaN fails the first test, and an "inf" parsed by stod fails
    // isfinite.
    if (!(dpi > 0) || !std::isfinite(dpi) || dpi > 4800) throw UsageError("bad resolution: " + dpiText);
    // Without %d every page would get the same file name, so the pattern is required unless
    // --no-output is given.
    if (!noOutput && pattern.find("%d") == std::string::npos) throw UsageError("the output pattern needs %d");

    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    int count = document.pageCount();
    std::vector<int> pages;
    // With no -p, every page is drawn, as 0-based indices in order.
    if (pagesText.empty()) {
        for (int i = 0; i < count; ++i)
            pages.push_back(i);
    } else {
        pages = parsePageList(pagesText, count);
    }
    pdf::PdfRenderParameters params;
    params.dpi = dpi;
    int failures = 0;
    for (int index : pages) {
        pdf::PdfRenderResult result = pdf::renderPage(document, index, params);
        // An error message takes precedence over the count of skipped commands; both are warnings
        // only, and the page is still written.
        if (!result.error.empty())
            std::cerr << "warning: page " << index + 1 << " could not be drawn completely: " << result.error
                      << "\n";
        else if (result.skippedCommands > 0)
            std::cerr << "warning: page " << index + 1 << ": " << result.skippedCommands
                      << (result.skippedCommands == 1 ? " drawing command" : " drawing commands")
                      << " failed and " << (result.skippedCommands == 1 ? "was" : "were") << " left out\n";
        // With --no-output the page is still drawn and its warnings printed, but no file is
        // written.
        if (noOutput) continue;
        std::string name = outputName(pattern, index + 1);
        const auto& b = result.bitmap;
        // Only write failures set exit status 1; drawing problems do not.
        if (!pdf::writeBitmapPng(name, b)) {
            std::cerr << "error: cannot write " << name << "\n";
            ++failures;
        }
    }
    return failures ? 1 : 0;
}

const bool registered = registerCliCommand(
    {"render", "FILE [-p PAGES] [-r DPI] [-o PATTERN] [--password PW] [--no-output]",
     "draw pages into PNG files", &runRender,
     "  -p PAGES     pages to draw, 1-based: \"1,3,5-9\" (default: all)\n"
     "  -r DPI       resolution in pixels per inch (default 96)\n"
     "  -o PATTERN   output file names; %d is replaced by the page number (default page-%d.png)\n"
     "  --password PW  password of an encrypted document\n"
     "  --no-output  draw without writing files (for timing)\n"
     "A page whose drawing commands partly failed is still written; the number of commands left out\n"
     "is reported on stderr."});

} // namespace

} // namespace cli
