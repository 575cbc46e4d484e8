// calvpdf find FILE QUERY [--case] [--whole-words] [--backward] [--from PAGE] [--password PW]:
// every match of a continuous search, then how the search ended.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"
#include "cli/CliNavigation.h"

#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/text/PdfDocumentText.h"
#include "pdf/text/PdfTextRanges.h"
#include "pdf/text/PdfTextSearch.h"

#include <iostream>

namespace {

using pdf::PdfDocumentTextSearchStatus;

// Prints one line per match, then a summary. The exit code is 0 when anything was found.
int runFind(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password", "--from"});
    if (parsed.positional.size() != 2) throw cli::UsageError("expected FILE and QUERY");
    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    int from = 1;
    if (parsed.has("--from")) {
        // The used-length check refuses input such as "3x" that stoi would read as 3. Out-of-range
        // numbers throw too and are reported as usage errors.
        try {
            size_t used = 0;
            from = std::stoi(parsed.value("--from"), &used);
            if (used != parsed.value("--from").size()) throw std::invalid_argument("page");
        } catch (const std::exception&) {
            throw cli::UsageError("--from needs a page number");
        }
        // max(1, ...) lets the default-like --from 1 pass even for a document with no pages.
        if (from < 1 || from > std::max(1, document.pageCount()))
            throw cli::UsageError("--from: no page " + parsed.value("--from"));
    }
    pdf::PdfDocumentTextSearchOptions options;
    options.caseSensitive = parsed.has("--case");
    options.wholeWords = parsed.has("--whole-words");
    if (parsed.has("--backward")) options.direction = pdf::PdfDocumentTextSearchDirection::tsdBackward;

    pdf::PdfDocumentContinuousTextSearch search(document);
    // The search takes a 0-based page, hence from - 1.
    search.find(parsed.positional[1], from - 1, options);
    size_t count = 0;
    // Results carry found matches and status entries alike. The last non-found status decides the
    // summary, and "not found" stays when none comes.
    PdfDocumentTextSearchStatus closing = PdfDocumentTextSearchStatus::tssNotFound;
    auto& text = pdf::PdfDocumentText::of(document);
    for (const auto& result : search.results()) {
        if (result.status != PdfDocumentTextSearchStatus::tssFound) {
            closing = result.status;
            continue;
        }
        ++count;
        const pdf::PdfPageTextRange& r = result.range;
        // When the page has no text content, only the page number is printed for the match.
        auto content = text.content(document, r.pageIndex);
        std::cout << "page " << r.pageIndex + 1 << "\t";
        if (content) {
            bool first = true;
            // A match spanning several lines or runs gives several boxes, printed with spaces
            // between them.
            for (const auto& rect : pdf::rangeRects(*content, r)) {
                pdf::PdfRectangle b = rect.boundingBox();
                std::cout << (first ? "" : " ") << "[" << cli::formatCoordinate(b.left) << " "
                          << cli::formatCoordinate(b.bottom) << " " << cli::formatCoordinate(b.right) << " "
                          << cli::formatCoordinate(b.top) << "]";
                first = false;
            }
            // The line is cut by code-point offsets in UTF-32, so multi-byte characters cannot be
            // split. For example, line "hello world" with matchStart 6 and matchEnd 11 becomes
            // "hello [[world]]".
            pdf::PdfTextMatchContext c = pdf::matchContext(*content, r);
            std::u32string marked = c.line.substr(0, c.matchStart) + U"[[" +
                                    c.line.substr(c.matchStart, c.matchEnd - c.matchStart) + U"]]" +
                                    c.line.substr(c.matchEnd);
            std::cout << "\t" << pdf::PdfUtils::utf32ToUtf8(marked);
        }
        std::cout << "\n";
    }
    std::cout << (closing == PdfDocumentTextSearchStatus::tssFinished ? "finished" : "not found") << ", "
              << count << (count == 1 ? " match" : " matches") << "\n";
    // A search with no matches exits 1 even though it ran without error.
    return count > 0 ? 0 : 1;
}

const bool registered = cli::registerCliCommand(
    {"find", "FILE QUERY [--case] [--whole-words] [--backward] [--from PAGE] [--password PW]",
     "print every match of a search through the document", &runFind,
     "  --case         区分大小写: match case (otherwise case, width and compatibility forms are folded)\n"
     "  --whole-words  只有整句话: match whole words only\n"
     "  --backward     search towards the start of the document\n"
     "  --from PAGE    start at this page (1-based; default 1)\n"
     "one match a line: page, the match's boxes [left bottom right top] in page units (origin at the\n"
     "crop box's lower left), the line with the match in [[ ]]; then 'finished' or 'not found' and\n"
     "the count. Exit 0 when something was found, 1 when not."});

} // namespace
