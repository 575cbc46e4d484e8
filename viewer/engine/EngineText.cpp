/*
 * Adapts the engine's sequential document text search to the viewer's find results.
 * EngineTextSearch keeps one search object between calls, so each find continues the previous
 * pass; a mutex guards it, and a restart replaces it. engineFindAllText and
 * engineTextMatchesOnPage each run a fresh forward search and loop until it stops reporting
 * matches. Each found range becomes axis-aligned user-space boxes through rangeBoxes, which shifts
 * the recogniser's coordinates by the crop box's lower left.
 */
#include "viewer/engine/EngineText.h"

#include "pdf/model/PdfDocument.h"
#include "pdf/text/PdfDocumentText.h"
#include "pdf/text/PdfTextRanges.h"
#include "pdf/text/PdfTextSearch.h"

#include <algorithm>
#include <mutex>

namespace viewer {

namespace {

pdf::PdfDocumentTextSearchOptions engineOptions(const TextFindOptions& options) {
    pdf::PdfDocumentTextSearchOptions result;
    result.caseSensitive = options.caseSensitive;
    result.wholeWords = options.wholeWords;
    // The viewer's boolean picks one of the engine's two directions.
    result.direction = options.backward ? pdf::PdfDocumentTextSearchDirection::tsdBackward
                                        : pdf::PdfDocumentTextSearchDirection::tsdForward;
    return result;
}

// The boxes of a range in user space (the recogniser's origin is the crop box's lower left).
std::vector<QRectF> rangeBoxes(pdf::PdfDocument& document, const pdf::PdfPageTextRange& range) {
    std::vector<QRectF> boxes;
    auto content = pdf::PdfDocumentText::of(document).content(document, range.pageIndex);
    // A page whose text content cannot be produced yields no boxes.
    if (!content) return boxes;
    const double dx = std::min(content->cropBox.left, content->cropBox.right);
    const double dy = std::min(content->cropBox.bottom, content->cropBox.top);
    for (const pdf::PdfOrientedRect& rect : pdf::rangeRects(*content, range)) {
        pdf::PdfPoint corners[4];
        rect.corners(corners);
        // Takes the bounding box of the four corners of a possibly rotated rectangle. Corners
        // (0,0), (10,5), (8,9) and (-2,4) give left -2, right 10, bottom 0, top 9.
        double left = corners[0].x, right = left, bottom = corners[0].y, top = bottom;
        for (const pdf::PdfPoint& p : corners) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            bottom = std::min(bottom, p.y);
            top = std::max(top, p.y);
        }
        boxes.push_back(QRectF(QPointF(left + dx, bottom + dy), QPointF(right + dx, top + dy)).normalized());
    }
    return boxes;
}

} // namespace

// Holds the search state that persists between find calls, together with the document needed to
// rebuild it and the lock that serialises those calls.
struct EngineTextSearch::Impl {
    explicit Impl(pdf::PdfDocument& doc)
        : document(doc), search(std::make_unique<pdf::PdfDocumentSequentialTextSearch>(doc)) {}
    pdf::PdfDocument& document;
    std::unique_ptr<pdf::PdfDocumentSequentialTextSearch> search;
    std::mutex mutex;
};

EngineTextSearch::EngineTextSearch(pdf::PdfDocument& document) : m_impl(std::make_unique<Impl>(document)) {}
EngineTextSearch::~EngineTextSearch() = default;

TextFindResult EngineTextSearch::find(const QString& text, int startPage, const TextFindOptions& options,
                                      const DocumentSource::FindProgress& progress) {
    // The search object keeps state between calls, so concurrent finds on one EngineTextSearch are
    // serialised.
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    TextFindResult result;
    // A search that forgets its previous pass starts a new one at the start page.
    if (options.restart)
        m_impl->search = std::make_unique<pdf::PdfDocumentSequentialTextSearch>(m_impl->document);
    pdf::PdfDocumentSequentialTextSearch& search = *m_impl->search;
    // An empty progress callback becomes an empty engine callback rather than a wrapper around
    // nothing.
    search.setProgress(progress ? pdf::PdfTextSearchProgress(progress) : pdf::PdfTextSearchProgress());
    try {
        const pdf::PdfDocumentTextSearchResult found =
            search.find(text.toStdString(), std::max(0, startPage), engineOptions(options));
        switch (found.status) {
        case pdf::PdfDocumentTextSearchStatus::tssFound:
            result.status = TextFindStatus::Found;
            result.pageIndex = found.range.pageIndex;
            result.rects = rangeBoxes(m_impl->document, found.range);
            break;
        case pdf::PdfDocumentTextSearchStatus::tssNotFound:
            result.status = TextFindStatus::NotFound;
            break;
        case pdf::PdfDocumentTextSearchStatus::tssFinished:
            result.status = TextFindStatus::Finished;
            break;
        case pdf::PdfDocumentTextSearchStatus::tssAborted:
            result.status = TextFindStatus::Aborted;
            break;
        }
    } catch (...) {
        result.status = TextFindStatus::Aborted;
    }
    // The callback is cleared so the long-lived search keeps no reference to the caller's progress
    // object after this call.
    search.setProgress({});
    return result;
}

bool engineFindAllText(pdf::PdfDocument& document, const QString& text, const TextFindOptions& options,
                       const DocumentSource::FindProgress& progress,
                       const DocumentSource::MatchFound& found) {
    // Blank or whitespace-only text, or a document without pages, counts as a completed search
    // with no matches.
    if (text.trimmed().isEmpty() || document.pageCount() <= 0) return true;
    try {
        pdf::PdfDocumentSequentialTextSearch search(document);
        search.setProgress(progress ? pdf::PdfTextSearchProgress(progress) : pdf::PdfTextSearchProgress());
        TextFindOptions forward = options;
        // Matches are always collected front to back, whatever direction the caller's options ask
        // for.
        forward.backward = false;
        const std::string utf8 = text.toStdString();
        while (true) {
            const pdf::PdfDocumentTextSearchResult result = search.find(utf8, 0, engineOptions(forward));
            // Returns false only when the search was aborted; running out of matches ends with
            // true.
            if (result.status == pdf::PdfDocumentTextSearchStatus::tssAborted) return false;
            if (result.status != pdf::PdfDocumentTextSearchStatus::tssFound) return true;
            TextMatch match;
            match.pageIndex = result.range.pageIndex;
            match.rects = rangeBoxes(document, result.range);
            if (auto content = pdf::PdfDocumentText::of(document).content(document, result.range.pageIndex)) {
                const pdf::PdfTextMatchContext context = pdf::matchContext(*content, result.range);
                // The prefix and match are converted separately so that matchStart and matchLength
                // count UTF-16 units. A character outside the Basic Multilingual Plane before the
                // match adds 2 to matchStart.
                const QString before = QString::fromStdU32String(context.line.substr(0, context.matchStart));
                const QString matched = QString::fromStdU32String(
                    context.line.substr(context.matchStart, context.matchEnd - context.matchStart));
                match.line = QString::fromStdU32String(context.line);
                match.matchStart = int(before.size());
                match.matchLength = int(matched.size());
            }
            if (found) found(match);
        }
    } catch (...) {
        return false;
    }
}

// With a limit of 0 or less, the loop never runs and the result is empty.
std::vector<std::vector<QRectF>> engineTextMatchesOnPage(pdf::PdfDocument& document, int page,
                                                         const QString& text, const TextFindOptions& options,
                                                         int limit) {
    std::vector<std::vector<QRectF>> matches;
    if (page < 0 || page >= document.pageCount() || text.trimmed().isEmpty()) return matches;
    try {
        pdf::PdfDocumentSequentialTextSearch search(document);
        // Keeps the page's recognised contents between the repeated finds on the same page.
        search.setKeepContents(true);
        // The search stops as soon as it would leave the page.
        search.setProgress([page](int pageIndex, double) { return pageIndex == page; });
        TextFindOptions forward = options;
        forward.backward = false;
        const std::string utf8 = text.toStdString();
        std::vector<pdf::PdfPageTextRange> seen;
        while (int(matches.size()) < limit) {
            const pdf::PdfDocumentTextSearchResult found = search.find(utf8, page, engineOptions(forward));
            if (found.status != pdf::PdfDocumentTextSearchStatus::tssFound || found.range.pageIndex != page)
                break;
            // A range already seen means the search has come round again, so collecting stops.
            if (!seen.empty() && std::find(seen.begin(), seen.end(), found.range) != seen.end()) break;
            seen.push_back(found.range);
            matches.push_back(rangeBoxes(document, found.range));
        }
    } catch (...) {
    }
    return matches;
}

} // namespace viewer
