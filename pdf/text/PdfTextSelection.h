// Selecting text across a document's pages: the caret's place and its moves over page ends, and
// the text of ranges on several pages. Each page's text is a PdfTextPage, kept by the document's
// PdfDocumentText.
#pragma once

#include "pdf/text/PdfTextPage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pdf {

class PdfDocument;

// A caret place in a document: a page and a caret place of its text page.
struct PdfTextCaret {
    int pageIndex = -1;
    int index = 0;
    bool isValid() const { return pageIndex >= 0; }
    bool operator==(const PdfTextCaret&) const = default;
};

// How far a caret move looks for the next page with text: a manual has no long runs of empty
// pages, and each page looked at is recognised.
constexpr int kPagesToLookAt = 50;

// The text page of a page; null for a page that does not exist, whose recognition was cancelled
// or whose content cannot be read.
std::shared_ptr<const PdfTextPage> textPageOf(PdfDocument& document, int pageIndex,
                                              const std::function<bool()>& cancelled = {});
// The nearest page after (step 1) or before (step -1) a page that has text, within
// kPagesToLookAt pages; null when there is none.
std::shared_ptr<const PdfTextPage> pageWithText(PdfDocument& document, int pageIndex, int step);

// The caret moved through the document: a move that leaves its page goes on to the nearest page
// with text (its start going forward, its end going back, its first or last line for line
// moves); with none the caret stays, except that a word step forward then ends at its page's end.
// A caret on a page without text stays where it is.
PdfTextCaret moveTextCaret(PdfDocument& document, const PdfTextCaret& caret, PdfCaretMove move);

// The text of ranges on one or more pages, in their order, joined as copying joins them (a line
// break between two). Pages are read one at a time and let go, so a whole document's selection
// holds no more recognised pages than the document keeps. progress(pageIndex, done 0..1) is asked
// before each range; false stops, and the result is then none.
std::optional<std::string> textOfSpans(PdfDocument& document, const std::vector<PdfTextSpan>& spans,
                                       const std::function<bool(int pageIndex, double done)>& progress = {});

} // namespace pdf
