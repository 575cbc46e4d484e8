// calvpdf text FILE [-p PAGES] [--rect L,B,R,T] [--password PW]: the recognised text of the pages,
// line by line in reading order, pages separated by a form feed; with --rect only what a selection
// of that rectangle copies (the part of each line inside it).
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/base/PdfGeometry.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/text/PdfContentRecognizer.h"
#include "pdf/text/PdfTextRanges.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>

namespace {

// "L,B,R,T" in page units (origin at the crop box's lower left, as calvpdf find prints boxes).
pdf::PdfRectangle parseRect(const std::string& text) {
    std::stringstream in(text);
    std::string item;
    double v[4];
    int n = 0;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const double value = std::strtod(item.c_str(), &end);
        if (n == 4 || item.empty() || *end != '\0' || !std::isfinite(value))
            throw cli::UsageError("--rect takes four numbers: LEFT,BOTTOM,RIGHT,TOP");
        v[n++] = value;
    }
    if (n != 4) throw cli::UsageError("--rect takes four numbers: LEFT,BOTTOM,RIGHT,TOP");
    return pdf::PdfRectangle{float(v[0]), float(v[1]), float(v[2]), float(v[3])}.normalized();
}

// The text a rectangle selects on a page: each line's part inside it, lines in reading order.
std::string textInRect(const pdf::PdfRecognizedContent& content, const pdf::PdfRectangle& rect) {
    const std::vector<pdf::PdfPageTextRange> ranges = pdf::rectRanges(content, rect);
    if (ranges.empty()) return {};
    const std::vector<const pdf::PdfRecognizedContent*> contents(ranges.size(), &content);
    return pdf::rangesText(contents, ranges);
}

int runText(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password", "-p", "--pages", "--rect"});
    if (parsed.positional.size() != 1) throw cli::UsageError("expected one FILE");
    std::optional<pdf::PdfRectangle> rect;
    if (parsed.has("--rect")) rect = parseRect(parsed.value("--rect"));
    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    const std::vector<int> pages = cli::selectedPages(parsed, document.pageCount());
    std::ios::sync_with_stdio(false);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) std::cout << '\f';
        // Each page is recognised, written and dropped: memory stays flat in the page count.
        auto content = pdf::recognizePage(document, pages[i], pdf::rmText | pdf::rmAnnotations);
        std::string text = rect ? textInRect(*content, *rect) : content->text();
        std::cout << text;
        if (!text.empty()) std::cout << '\n';
    }
    std::cout.flush();
    return 0;
}

const bool registered = cli::registerCliCommand(
    {"text", "FILE [-p PAGES] [--rect L,B,R,T] [--password PW]", "print the recognised text of the pages",
     &runText,
     "  -p PAGES     pages to print, 1-based: \"1,3,5-9\" (default: all)\n"
     "  --rect L,B,R,T  only the text a selection of this rectangle copies: the part of each line\n"
     "               inside it (page units, origin at the crop box's lower left, as find prints)\n"
     "lines in reading order, UTF-8; a form feed between pages"});

} // namespace
