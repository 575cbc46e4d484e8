/*
 * Connects per-page text pages with the whole document: textPageOf turns unreadable or aborted
 * pages into null, pageWithText and moveTextCaret go on to the nearest page with text when a move
 * leaves its page, and textOfSpans reads one range's page at a time and appends its text.
 */
#include "pdf/text/PdfTextSelection.h"

#include "pdf/base/PdfException.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/text/PdfDocumentText.h"

#include <algorithm>

namespace pdf {

std::shared_ptr<const PdfTextPage> textPageOf(PdfDocument& document, int pageIndex,
                                              const std::function<bool()>& cancelled) {
    // Out-of-range indexes, such as the -1 of an unset caret, give null without asking for the
    // page's text.
    if (pageIndex < 0 || pageIndex >= document.pageCount()) return nullptr;
    try {
        return PdfDocumentText::of(document).page(document, pageIndex, cancelled);
    } catch (const PdfException&) {
        return nullptr; // a page whose content cannot be read has no text to select
    } catch (const PdfAbortException&) {
        return nullptr;
    }
}

std::shared_ptr<const PdfTextPage> pageWithText(PdfDocument& document, int pageIndex, int step) {
    if (step == 0) return nullptr;
    // i counts the pages looked at and p is the page; the loop also stops at the document's ends,
    // so from page 3 with step -1 only pages 2, 1 and 0 are looked at.
    for (int i = 1, p = pageIndex + step; i <= kPagesToLookAt && p >= 0 && p < document.pageCount();
         ++i, p += step) {
        auto page = textPageOf(document, p);
        if (page && !page->isEmpty()) return page;
    }
    return nullptr;
}

namespace {

bool movesForward(PdfCaretMove move) {
    return move == PdfCaretMove::CharForward || move == PdfCaretMove::WordNext ||
           move == PdfCaretMove::LineDown;
}

} // namespace

PdfTextCaret moveTextCaret(PdfDocument& document, const PdfTextCaret& caret, PdfCaretMove move) {
    const auto page = textPageOf(document, caret.pageIndex);
    if (!page || page->isEmpty()) return caret;
    const int at = std::clamp(caret.index, 0, page->count());

    if (move == PdfCaretMove::DocumentStart) {
        // Scans from the first page with no kPagesToLookAt limit and lands at the start of the
        // first page with text.
        for (int p = 0; p < caret.pageIndex; ++p)
            if (auto first = textPageOf(document, p); first && !first->isEmpty()) return {p, 0};
        return {caret.pageIndex, 0};
    }
    if (move == PdfCaretMove::DocumentEnd) {
        // Looks at no more than kPagesToLookAt pages counted back from the last one, so a caret
        // far from the end stays at its own page's end.
        for (int p = document.pageCount() - 1, looked = 0; p > caret.pageIndex && looked < kPagesToLookAt;
             --p, ++looked)
            if (auto last = textPageOf(document, p); last && !last->isEmpty()) return {p, last->count()};
        return {caret.pageIndex, page->count()};
    }
    if (const std::optional<int> moved = page->moveCaret(at, move)) return {caret.pageIndex, *moved};

    const auto other = pageWithText(document, caret.pageIndex, movesForward(move) ? 1 : -1);
    if (!other) return move == PdfCaretMove::WordNext ? PdfTextCaret{caret.pageIndex, page->count()} : caret;
    const int otherPage = other->pageIndex();
    switch (move) {
    case PdfCaretMove::CharForward:
    case PdfCaretMove::WordNext:
        return {otherPage, 0};
    case PdfCaretMove::CharBack:
        return {otherPage, other->count()};
    case PdfCaretMove::WordPrev:
        return {otherPage, other->moveCaret(other->count(), PdfCaretMove::WordPrev).value_or(0)};
    case PdfCaretMove::LineUp:
        // Line moves keep the caret's x: LineUp ends on the previous page's last line and LineDown
        // on the next page's first line.
        return {otherPage, other->caretOnLine(other->lineOf(other->count()), page->caretX(at))};
    case PdfCaretMove::LineDown:
        return {otherPage, other->caretOnLine(other->lineOf(0), page->caretX(at))};
    default:
        return caret;
    }
}

std::optional<std::string> textOfSpans(PdfDocument& document, const std::vector<PdfTextSpan>& spans,
                                       const std::function<bool(int, double)>& progress) {
    std::string text;
    for (size_t i = 0; i < spans.size(); ++i) {
        const PdfTextSpan& span = spans[i];
        // Progress is asked before each range, so with 4 ranges the third is announced as 0.5 and
        // 1.0 is never passed.
        if (progress && !progress(span.pageIndex, double(i) / double(spans.size()))) return std::nullopt;
        // Held for this range only: the next page may push it out of the document's cache.
        const auto page = textPageOf(document, span.pageIndex);
        if (!page || !page->hasCharacters(span)) continue;
        appendRangeText(text, page->text(span));
    }
    return text;
}

} // namespace pdf
