// Finding text in a document, word by word on the recognised words of its pages.
//
// The sequential search reports one match per find() and walks the document page by page in
// either direction, wrapping around at its ends; the continuous search collects every match of a
// pass on its first find() (for highlighting them all, or a list of results) and then steps
// through them. Both sides are compared folded: width and compatibility forms (full-width
// letters, ligatures, Kangxi radicals), and case unless the search is case-sensitive.
#pragma once

#include "pdf/text/PdfTextModel.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pdf {

class PdfDocument;

enum class PdfDocumentTextSearchDirection { tsdForward, tsdBackward };

struct PdfDocumentTextSearchOptions {
    bool caseSensitive = false;
    bool wholeWords = false;
    PdfDocumentTextSearchDirection direction = PdfDocumentTextSearchDirection::tsdForward;
};

// tssAborted: the progress callback asked to stop; the next find() starts a new pass.
enum class PdfDocumentTextSearchStatus { tssFound, tssNotFound, tssFinished, tssAborted };

struct PdfDocumentTextSearchResult {
    PdfPageTextRange range;
    PdfDocumentTextSearchStatus status = PdfDocumentTextSearchStatus::tssNotFound;
};

// Called after each page searched with the page index and the share of the pass done (0..1);
// returning false stops the search.
using PdfTextSearchProgress = std::function<bool(int pageIndex, double progress)>;

// The query split into the tokens compared with the page text (folded as the options say).
std::vector<std::u32string> searchTokens(std::u32string_view text, bool caseSensitive);

class PdfDocumentSequentialTextSearch {
public:
    explicit PdfDocumentSequentialTextSearch(PdfDocument& document);
    virtual ~PdfDocumentSequentialTextSearch();

    // text is UTF-8. A new query, new case or whole-word options, or an aborted previous search
    // start a new pass at startPageIndex; a change of direction alone keeps the pass.
    virtual PdfDocumentTextSearchResult find(const std::string& text, int startPageIndex,
                                             const PdfDocumentTextSearchOptions& options);
    void setProgress(PdfTextSearchProgress progress) { m_progress = std::move(progress); }
    // Polled while a page is recognised (a long page stops in the middle); true aborts the search
    // like the progress callback does.
    void setCancel(std::function<bool()> cancel) { m_cancel = std::move(cancel); }
    // Keep every visited page's content instead of packing it when the search leaves the page.
    void setKeepContents(bool keep) { m_keepContents = keep; }
    bool aborted() const { return m_aborted; }

protected:
    PdfDocumentTextSearchResult findNext();
    bool startPass(const std::string& text, int startPageIndex, const PdfDocumentTextSearchOptions& options);
    bool passChanged(const std::string& text, const PdfDocumentTextSearchOptions& options) const;

    PdfDocument& m_document;
    PdfDocumentTextSearchOptions m_options;
    std::string m_searchString;
    std::vector<std::u32string> m_searchWords;
    bool m_started = false;
    bool m_aborted = false;

private:
    struct PageWords;
    bool loadPage(int pageIndex);
    int wordCount(int pageIndex);
    // One step of the cursor; false when the step reached the pass start.
    bool step();
    bool matchAt(PdfPageTextRange& range);
    bool reportProgress(int pageIndex);

    PdfTextSearchProgress m_progress;
    std::function<bool()> m_cancel;
    bool m_keepContents = false;
    int m_pageIndex = 0, m_wordIndex = -1;
    int m_startPageIndex = 0, m_startWordIndex = -1;
    bool m_startForward = true; // the direction the pass's first match was found in
    bool m_hasResults = false;
    bool m_resumeAfterFinish = false;
    int m_pagesVisited = 0;
    std::unique_ptr<PageWords> m_page;
    // Folded texts of the words seen in this pass (most words recur: folding goes through ICU).
    std::unordered_map<std::u32string, std::u32string> m_foldCache;
    std::vector<int> m_wordCounts; // per page; -1 unknown
};

class PdfDocumentContinuousTextSearch : public PdfDocumentSequentialTextSearch {
public:
    using PdfDocumentSequentialTextSearch::PdfDocumentSequentialTextSearch;

    PdfDocumentTextSearchResult find(const std::string& text, int startPageIndex,
                                     const PdfDocumentTextSearchOptions& options) override;
    // The ranges of every match of the pass.
    std::vector<PdfPageTextRange> foundRanges() const;
    const std::vector<PdfDocumentTextSearchResult>& results() const { return m_searchResultList; }

private:
    std::vector<PdfDocumentTextSearchResult> m_searchResultList;
    int m_currentResultIndex = -1;
};

// A line of page text around a match, with the match's place in it (character offsets in the
// UTF-32 line), for lists of results.
struct PdfTextMatchContext {
    std::u32string line;
    size_t matchStart = 0, matchEnd = 0; // [start, end)
};
PdfTextMatchContext matchContext(const PdfRecognizedContent& content, const PdfPageTextRange& range);

} // namespace pdf
