// calvpdf links FILE [--password PW] [-p PAGES]: the link annotations of each page, with their
// rectangle and what they do.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"
#include "cli/CliNavigation.h"

#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfLinkAnnotation.h"

#include <iostream>

namespace {

// Formats one rectangle coordinate the way the other navigation commands do.
std::string real(float v) {
    return cli::formatCoordinate(v);
}

int runLinks(const std::vector<std::string>& args) {
    // -p and --pages both take a value. selectedPages returns 0-based indices, so 1 is added when
    // printing.
    auto parsed = cli::parseArgs(args, {"--password", "-p", "--pages"});
    if (parsed.positional.size() != 1) throw cli::UsageError("expected one FILE");
    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    const std::vector<int> pages = cli::selectedPages(parsed, document.pageCount());
    size_t total = 0;
    for (int index : pages) {
        // Each link line is built as: the 1-based page, a tab, the rectangle in bracketed PDF
        // coordinates, a tab, then the text from describeOperation.
        for (pdf::PdfLinkAnnotation& link : pdf::PdfLinkAnnotation::readPage(document, index)) {
            const pdf::PdfRectangle& r = link.rect;
            std::cout << "page " << index + 1 << "\t[" << real(r.left) << " " << real(r.bottom) << " "
                      << real(r.right) << " " << real(r.top) << "]\t"
                      << cli::describeOperation(link.operation) << "\n";
            ++total;
        }
    }
    // "no links" is printed only when none of the selected pages had a link.
    if (total == 0) std::cout << "no links\n";
    return 0;
}

const bool registered = cli::registerCliCommand(
    {"links", "FILE [--password PW] [-p PAGES]", "print the link annotations of the pages", &runLinks,
     "  -p PAGES     pages to list, 1-based: \"1,3,5-9\" (default: all)\n"
     "one link a line: page, [left bottom right top], then 'page N MODE values', 'URI address',\n"
     "'Named NAME', or the kind of an action the program does not act on"});

} // namespace
