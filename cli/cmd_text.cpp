// calvpdf text FILE [-p PAGES] [--password PW]: the recognised text of the pages, line by line in
// reading order, pages separated by a form feed.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/model/PdfDocument.h"
#include "pdf/text/PdfContentRecognizer.h"

#include <iostream>

namespace {

int runText(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password", "-p", "--pages"});
    if (parsed.positional.size() != 1) throw cli::UsageError("expected one FILE");
    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    const std::vector<int> pages = cli::selectedPages(parsed, document.pageCount());
    std::ios::sync_with_stdio(false);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) std::cout << '\f';
        // Each page is recognised, written and dropped: memory stays flat in the page count.
        auto content = pdf::recognizePage(document, pages[i], pdf::rmText | pdf::rmAnnotations);
        std::string text = content->text();
        std::cout << text;
        if (!text.empty()) std::cout << '\n';
    }
    std::cout.flush();
    return 0;
}

const bool registered = cli::registerCliCommand(
    {"text", "FILE [-p PAGES] [--password PW]", "print the recognised text of the pages", &runText,
     "  -p PAGES     pages to print, 1-based: \"1,3,5-9\" (default: all)\n"
     "lines in reading order, UTF-8; a form feed between pages"});

} // namespace
