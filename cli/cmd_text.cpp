// calvpdf text FILE [-p PAGES] [--rect L,B,R,T] [--at X,Y [--snap UNIT]] [--password PW]: the
// recognised text of the pages, line by line in reading order, pages separated by a form feed; with
// --rect only what a selection of that rectangle copies (the part of each line inside it); with
// --at what a click at that point selects (the character, or the word, line or page with --snap),
// its character indexes and boxes first.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"
#include "cli/CliNavigation.h"

#include "pdf/base/PdfGeometry.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/text/PdfContentRecognizer.h"
#include "pdf/text/PdfTextPage.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>

namespace {

// Comma-separated numbers in page units (origin at the crop box's lower left, as calvpdf find
// prints boxes).
std::vector<double> parseNumbers(const std::string& text, size_t count, const std::string& usage) {
    std::stringstream in(text);
    std::string item;
    std::vector<double> values;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const double value = std::strtod(item.c_str(), &end);
        if (values.size() == count || item.empty() || *end != '\0' || !std::isfinite(value))
            throw cli::UsageError(usage);
        values.push_back(value);
    }
    if (values.size() != count) throw cli::UsageError(usage);
    return values;
}

pdf::PdfRectangle parseRect(const std::string& text) {
    const auto v = parseNumbers(text, 4, "--rect takes four numbers: LEFT,BOTTOM,RIGHT,TOP");
    return pdf::PdfRectangle{float(v[0]), float(v[1]), float(v[2]), float(v[3])}.normalized();
}

pdf::PdfPoint parsePoint(const std::string& text) {
    const auto v = parseNumbers(text, 2, "--at takes two numbers: X,Y");
    return {v[0], v[1]};
}

// What --snap names, as the click count that selects it.
int clicksOf(const std::string& unit) {
    if (unit == "char") return 1;
    if (unit == "word") return 2;
    if (unit == "line") return 3;
    if (unit == "page") return 4;
    throw cli::UsageError("--snap takes char, word, line or page");
}

// What a click at a point selects: "characters START END", one "box [L B R T]" line per line it
// touches, then its text. False when no text is near the point.
bool printSnapped(const pdf::PdfTextPage& page, pdf::PdfPoint point, int clicks) {
    const int character = page.characterAt(point);
    if (character < 0) return false;
    const pdf::PdfTextSpan span = page.snap(character, clicks);
    std::cout << "characters " << span.start << " " << span.end << "\n";
    for (const pdf::PdfOrientedRect& rect : page.boxes(span)) {
        const pdf::PdfRectangle b = rect.boundingBox();
        std::cout << "box [" << cli::formatCoordinate(b.left) << " " << cli::formatCoordinate(b.bottom) << " "
                  << cli::formatCoordinate(b.right) << " " << cli::formatCoordinate(b.top) << "]\n";
    }
    std::cout << page.text(span) << "\n";
    return true;
}

int runText(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password", "-p", "--pages", "--rect", "--at", "--snap"});
    if (parsed.positional.size() != 1) throw cli::UsageError("expected one FILE");
    std::optional<pdf::PdfRectangle> rect;
    if (parsed.has("--rect")) rect = parseRect(parsed.value("--rect"));
    std::optional<pdf::PdfPoint> at;
    if (parsed.has("--at")) at = parsePoint(parsed.value("--at"));
    if (at && rect) throw cli::UsageError("--at and --rect do not go together");
    if (parsed.has("--snap") && !at) throw cli::UsageError("--snap needs --at");
    const int clicks = clicksOf(parsed.value("--snap", "char"));
    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    std::vector<int> pages = cli::selectedPages(parsed, document.pageCount());
    std::ios::sync_with_stdio(false);
    if (at) {
        if (!parsed.has("-p") && !parsed.has("--pages")) pages.assign(1, 0);
        if (pages.size() != 1) throw cli::UsageError("--at needs one page: -p N");
        const pdf::PdfTextPage page(pdf::recognizePage(document, pages[0], pdf::rmText | pdf::rmAnnotations));
        const bool found = printSnapped(page, *at, clicks);
        std::cout.flush();
        if (!found) std::cerr << "no text at " << parsed.value("--at") << " on page " << pages[0] + 1 << "\n";
        return found ? 0 : 1;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) std::cout << '\f';
        // Each page is recognised, written and dropped: memory stays flat in the page count.
        auto content = pdf::recognizePage(document, pages[i], pdf::rmText | pdf::rmAnnotations);
        std::string text;
        if (rect) {
            const pdf::PdfTextPage page(std::move(content));
            text = page.text(page.spansInRect(*rect));
        } else {
            text = content->text();
        }
        std::cout << text;
        if (!text.empty()) std::cout << '\n';
    }
    std::cout.flush();
    return 0;
}

const bool registered = cli::registerCliCommand(
    {"text", "FILE [-p PAGES] [--rect L,B,R,T] [--at X,Y [--snap UNIT]] [--password PW]",
     "print the recognised text of the pages", &runText,
     "  -p PAGES     pages to print, 1-based: \"1,3,5-9\" (default: all)\n"
     "  --rect L,B,R,T  only the text a selection of this rectangle copies: the part of each line\n"
     "               inside it (page units, origin at the crop box's lower left, as find prints)\n"
     "  --at X,Y     what a click at this point of one page selects (-p N, default 1): the line\n"
     "               'characters START END' (character indexes of the page, end excluded), one line\n"
     "               'box [L B R T]' per text line it touches, then its text\n"
     "  --snap UNIT  with --at: char (default), word (a double click), line (a triple click) or\n"
     "               page (a fourth click)\n"
     "lines in reading order, UTF-8; a form feed between pages. With --at, exit 1 when no text is\n"
     "near the point."});

} // namespace
