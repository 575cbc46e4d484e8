/*
 * Finds a sequence of search tokens among the recognised words of a document, page by page with
 * wrap-around. PdfDocumentSequentialTextSearch keeps a (page, word) cursor that step() moves one
 * word at a time in the current direction, loading each page's folded word texts through loadPage.
 * matchAt then tests whether the query tokens start at the cursor. A pass lasts while the query
 * and its case and whole-word options stay the same; its first match becomes the start, and the
 * pass reports finished on getting back there. PdfDocumentContinuousTextSearch runs a whole pass
 * at once and then cycles through the stored results, and matchContext gives a match's line text
 * with offsets.
 */
#include "pdf/text/PdfTextSearch.h"

#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/text/PdfDocumentText.h"
#include "pdf/text/PdfTextRanges.h"
#include "pdf/text/PdfTextUtils.h"
#include "pdf/text/unicode/PdfUnicodeText.h"

#include <algorithm>
#include <climits>

namespace pdf {

namespace {

using Status = PdfDocumentTextSearchStatus;
constexpr int kBefore = -1;     // the cursor stands before the first word of its page
constexpr int kAfter = INT_MAX; // the cursor stands after the last word of its page

bool startsWith(const std::u32string& s, const std::u32string& prefix) {
    return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin());
}

bool endsWith(const std::u32string& s, const std::u32string& suffix) {
    return s.size() >= suffix.size() && std::equal(suffix.rbegin(), suffix.rend(), s.rbegin());
}

// Folds a page word as searchTokens folds the query, then maps the Arabic-Indic digits to ASCII
// digits.
std::u32string foldPageText(std::u32string_view text, bool caseSensitive) {
    std::u32string folded = unicode::foldForSearch(text, caseSensitive);
    for (char32_t& c : folded)
        if (c >= 0x660 && c <= 0x669) c = U'0' + (c - 0x660); // Arabic-Indic digits
    return folded;
}

} // namespace

// The query is folded and split into tokens, which matchAt compares with tokens of the joined page
// words.
std::vector<std::u32string> searchTokens(std::u32string_view text, bool caseSensitive) {
    return textutils::splitTokens(unicode::foldForSearch(text, caseSensitive));
}

// Per-page matching data; folded and ended are indexed by word index, like content->words.
struct PdfDocumentSequentialTextSearch::PageWords {
    int pageIndex = -1;
    std::shared_ptr<const PdfRecognizedContent> content;
    std::vector<std::u32string> folded; // per word
    std::vector<bool> ended;            // per word: a space or the line end follows it
};

PdfDocumentSequentialTextSearch::PdfDocumentSequentialTextSearch(PdfDocument& document)
    : m_document(document) {}

PdfDocumentSequentialTextSearch::~PdfDocumentSequentialTextSearch() = default;

// Direction is not part of the test, so turning round or repeating the same query continues the
// pass; an aborted pass always restarts.
bool PdfDocumentSequentialTextSearch::passChanged(const std::string& text,
                                                  const PdfDocumentTextSearchOptions& options) const {
    return !m_started || m_aborted || text != m_searchString ||
           options.caseSensitive != m_options.caseSensitive || options.wholeWords != m_options.wholeWords;
}

// Resets all pass state. The cursor starts before the first word of the start page going forward,
// or after its last word going backward, and that sentinel also marks where step() ends a pass
// that finds nothing. Returns false for a query without tokens or a document without pages.
bool PdfDocumentSequentialTextSearch::startPass(const std::string& text, int startPageIndex,
                                                const PdfDocumentTextSearchOptions& options) {
    m_searchString = text;
    m_options = options;
    m_started = true;
    m_aborted = false;
    m_hasResults = false;
    m_resumeAfterFinish = false;
    m_pagesVisited = 0;
    m_page.reset();
    m_foldCache.clear();
    m_wordCounts.assign(size_t(std::max(0, m_document.pageCount())), -1);
    m_searchWords = searchTokens(PdfUtils::utf8ToUtf32(text), options.caseSensitive);
    int count = m_document.pageCount();
    m_pageIndex = m_startPageIndex = count > 0 ? std::clamp(startPageIndex, 0, count - 1) : 0;
    m_wordIndex = m_startWordIndex =
        options.direction == PdfDocumentTextSearchDirection::tsdForward ? kBefore : kAfter;
    return !m_searchWords.empty() && count > 0;
}

PdfDocumentTextSearchResult
PdfDocumentSequentialTextSearch::find(const std::string& text, int startPageIndex,
                                      const PdfDocumentTextSearchOptions& options) {
    if (passChanged(text, options)) {
        if (!startPass(text, startPageIndex, options)) return {{}, Status::tssNotFound};
    }
    // Direction always follows the latest call, even within a running pass.
    m_options.direction = options.direction;
    return findNext();
}

// Only one page is kept loaded, and switching pages calls pack for the previous one unless
// m_keepContents is set. A null content is a failure, and it counts as an abort only when the
// cancel callback reports cancellation. The fold cache, keyed by word text, is emptied once it
// holds more than 200000 entries.
bool PdfDocumentSequentialTextSearch::loadPage(int pageIndex) {
    if (m_page && m_page->pageIndex == pageIndex) return true;
    if (m_page && !m_keepContents) PdfDocumentText::of(m_document).pack(m_page->pageIndex);
    m_page.reset();
    auto content = PdfDocumentText::of(m_document).content(m_document, pageIndex, m_cancel);
    if (!content) {
        if (m_cancel && m_cancel()) m_aborted = true;
        return false;
    }
    auto page = std::make_unique<PageWords>();
    page->pageIndex = pageIndex;
    page->content = content;
    page->folded.reserve(content->words.size());
    if (m_foldCache.size() > 200000) m_foldCache.clear();
    for (const PdfTextWord& w : content->words) {
        auto cached = m_foldCache.find(w.text);
        if (cached == m_foldCache.end())
            cached = m_foldCache.emplace(w.text, foldPageText(w.text, m_options.caseSensitive)).first;
        page->folded.push_back(cached->second);
        // A word counts as ended when its last part has wordEnded; matchAt then adds a space after
        // its folded text.
        bool ended = !w.parts.empty() && content->parts[size_t(w.parts.back())].wordEnded;
        page->ended.push_back(ended);
    }
    if (size_t(pageIndex) < m_wordCounts.size()) m_wordCounts[size_t(pageIndex)] = int(content->words.size());
    m_page = std::move(page);
    return true;
}

// Uses the count recorded by an earlier load; otherwise it loads the page, which also makes it the
// current page. A page that fails to load counts as having no words.
int PdfDocumentSequentialTextSearch::wordCount(int pageIndex) {
    if (size_t(pageIndex) < m_wordCounts.size() && m_wordCounts[size_t(pageIndex)] >= 0)
        return m_wordCounts[size_t(pageIndex)];
    if (!loadPage(pageIndex)) return 0;
    return int(m_page->folded.size());
}

// Called once for each page left or passed over. The fraction is pages visited over page count,
// capped at 1; cancellation or a false return from the progress callback aborts the pass.
bool PdfDocumentSequentialTextSearch::reportProgress(int pageIndex) {
    ++m_pagesVisited;
    if (m_cancel && m_cancel()) {
        m_aborted = true;
        return false;
    }
    int count = std::max(1, m_document.pageCount());
    if (m_progress && !m_progress(pageIndex, std::min(1.0, double(m_pagesVisited) / count))) {
        m_aborted = true;
        return false;
    }
    return true;
}

// Moves the cursor one word and returns true when it stands on a word to test; false ends the
// pass, and m_aborted tells an abort from a finish.
bool PdfDocumentSequentialTextSearch::step() {
    int pages = m_document.pageCount();
    if (pages <= 0) return false;
    bool forward = m_options.direction == PdfDocumentTextSearchDirection::tsdForward;
    auto atStart = [&] { return m_pageIndex == m_startPageIndex && m_wordIndex == m_startWordIndex; };
    // Once the first match is found the pass ends at the boundary beside it: before it when it
    // was found going forward, after it when going backward. Walking towards the boundary the
    // pass ends on arriving at the first match; walking the other way (the user turned round)
    // the first match is still a match, and the pass ends on leaving it.
    const bool realStart = m_startWordIndex >= 0 && m_startWordIndex != kAfter;
    const bool endOnArrival = !realStart || forward == m_startForward;
    const bool leavingStart = !endOnArrival && atStart();
    // This is what a move onto a word returns: false when leaving the start after turning round,
    // or when arriving at it while walking towards the boundary; before any match the start is a
    // sentinel, so every move onto a word returns true.
    auto arrived = [&] { return leavingStart ? false : !(endOnArrival && atStart()); };
    int count = wordCount(m_pageIndex);
    if (m_aborted) return false;
    if (forward) {
        // From kAfter a forward step runs off the page; from kBefore (-1) it lands on word 0.
        int next = m_wordIndex == kAfter ? count : m_wordIndex + 1;
        if (next < count) {
            m_wordIndex = next;
            return arrived();
        }
        // A pass that started after this page's last word going backward and then turned forward
        // ends here, at its start.
        if (m_startPageIndex == m_pageIndex && m_startWordIndex == kAfter) {
            m_wordIndex = kAfter;
            return false;
        }
    } else {
        // kAfter, or an index beyond the word count, is clamped to the count before stepping back.
        int prev = (m_wordIndex == kAfter || m_wordIndex > count ? count : m_wordIndex) - 1;
        if (prev >= 0) {
            m_wordIndex = prev;
            return arrived();
        }
        if (m_startPageIndex == m_pageIndex && m_startWordIndex == kBefore) {
            m_wordIndex = kBefore;
            return false;
        }
    }
    // Leaving the page.
    if (!reportProgress(m_pageIndex)) return false;
    int q = m_pageIndex;
    // Visits each page at most once more, wrapping around. Reaching the start page whose sentinel
    // is the side entered from (kBefore going forward, kAfter going backward) means the whole
    // document was walked. With 3 pages and a forward start on page 1, the walk covers pages 1, 2
    // and 0, and stops on re-entering page 1.
    for (int i = 0; i <= pages; ++i) {
        q = forward ? (q + 1) % pages : (q - 1 + pages) % pages;
        if (q == m_startPageIndex && m_startWordIndex == (forward ? kBefore : kAfter)) {
            m_pageIndex = q;
            m_wordIndex = m_startWordIndex;
            return false;
        }
        int n = wordCount(q);
        if (m_aborted) return false;
        if (n > 0) {
            m_pageIndex = q;
            m_wordIndex = forward ? 0 : n - 1;
            return arrived();
        }
        if (!reportProgress(q)) return false; // a page without words is passed over
    }
    return false;
}

// The n words from the cursor are joined, with a space after each ended word, and split into
// tokens again, so a word not followed by a space runs into the next word's text. With whole
// words, every token must equal its query token. Otherwise the first token must end with the first
// query token (or contain it, for a single token) and the last token must start with the last one;
// middle tokens must always match exactly.
bool PdfDocumentSequentialTextSearch::matchAt(PdfPageTextRange& range) {
    size_t n = m_searchWords.size();
    if (m_wordIndex < 0 || m_wordIndex == kAfter || n == 0) return false;
    if (!loadPage(m_pageIndex)) return false;
    size_t w = size_t(m_wordIndex);
    if (w + n > m_page->folded.size()) return false;
    const auto& folded = m_page->folded;
    const auto& q = m_searchWords;
    // Quick rejection on the first word before any text is built.
    if (n == 1 && folded[w].find(q[0]) == std::u32string::npos) return false;
    std::u32string text;
    for (size_t k = w; k < w + n; ++k) {
        text += folded[k];
        if (m_page->ended[k]) text.push_back(U' ');
    }
    std::vector<std::u32string> tokens = textutils::splitTokens(text);
    if (tokens.size() < n) return false;
    bool whole = m_options.wholeWords;
    size_t startOffset = 0, endOffset = std::u32string::npos;
    if (n == 1) {
        if (whole) {
            if (tokens[0] != q[0]) return false;
        } else {
            size_t at = tokens[0].find(q[0]);
            if (at == std::u32string::npos) return false;
            // endOffset is the index of the last matched character: "ample" in "example" gives
            // startOffset 2 and endOffset 6.
            startOffset = at, endOffset = at + q[0].size() - 1;
        }
    } else {
        if (whole ? tokens[0] != q[0] : !endsWith(tokens[0], q[0])) return false;
        for (size_t k = 1; k + 1 < n; ++k)
            if (tokens[k] != q[k]) return false;
        if (whole ? tokens[n - 1] != q[n - 1] : !startsWith(tokens[n - 1], q[n - 1])) return false;
        // With several tokens, the match starts where the first query token begins inside the
        // first token, and ends at the last query token's last character.
        if (!whole) startOffset = tokens[0].size() - q[0].size(), endOffset = q[n - 1].size() - 1;
    }
    const PdfRecognizedContent& content = *m_page->content;
    // By default the range covers whole words: offset 0 at the start and -1 (to the word end) at
    // the end.
    range = {};
    range.pageIndex = m_pageIndex;
    range.startPosition = {int(w), 0};
    range.endPosition = {int(w + n - 1), -1};
    // Narrow the range to the matched characters where the folded words map one to one onto
    // their characters (and the token starts the word).
    auto oneToOne = [&](size_t k) {
        return folded[k].size() == content.words[k].characterCount && !folded[k].empty() &&
               !textutils::isWhiteSpace(folded[k][0]);
    };
    // Offsets are written only when they narrow the range: a start above 0, or an end before the
    // word's last character. For "example", end offset 6 is the last of 7, so the end stays -1.
    if (startOffset > 0 && oneToOne(w)) range.startPosition.offset = int(startOffset);
    if (endOffset != std::u32string::npos && oneToOne(w + n - 1)) {
        size_t last = n == 1 ? endOffset : endOffset;
        if (last + 1 < folded[w + n - 1].size()) range.endPosition.offset = int(last);
    }
    return true;
}

// After a pass has ended, the next call first re-tests the word the cursor stopped on. A pass that
// ended on arriving at its first match therefore reports that match again, and the cycle goes on.
// The first match of a pass fixes the start position and direction that step() uses to end it.
PdfDocumentTextSearchResult PdfDocumentSequentialTextSearch::findNext() {
    PdfDocumentTextSearchResult result;
    if (m_searchWords.empty() || m_document.pageCount() <= 0) return result;
    if (m_resumeAfterFinish) {
        m_resumeAfterFinish = false;
        if (matchAt(result.range)) {
            result.status = Status::tssFound;
            return result;
        }
    }
    while (true) {
        if (!step()) {
            if (m_aborted) {
                result.status = Status::tssAborted;
                return result;
            }
            m_resumeAfterFinish = true;
            result.range = {};
            // Finished if this pass found anything, otherwise not found; the range is empty either
            // way.
            result.status = m_hasResults ? Status::tssFinished : Status::tssNotFound;
            return result;
        }
        if (matchAt(result.range)) {
            if (!m_hasResults) {
                m_hasResults = true;
                m_startPageIndex = m_pageIndex;
                m_startWordIndex = m_wordIndex;
                m_startForward = m_options.direction == PdfDocumentTextSearchDirection::tsdForward;
            }
            result.status = Status::tssFound;
            return result;
        }
    }
}

// On a new pass, collects every result by calling findNext until it returns something other than
// found, and that final finished or not-found entry stays in the list. An abort discards the list
// and is returned as it is; since m_aborted stays set, the next call starts a new pass. Later
// calls step through the list with wrap-around: from the initial -1, forward gives entry 0 and
// backward gives the last, final-status entry.
PdfDocumentTextSearchResult
PdfDocumentContinuousTextSearch::find(const std::string& text, int startPageIndex,
                                      const PdfDocumentTextSearchOptions& options) {
    if (passChanged(text, options)) {
        m_searchResultList.clear();
        m_currentResultIndex = -1;
        if (!startPass(text, startPageIndex, options)) {
            m_searchResultList.push_back({{}, Status::tssNotFound});
        } else {
            while (true) {
                PdfDocumentTextSearchResult r = findNext();
                if (r.status == Status::tssAborted) {
                    m_searchResultList.clear();
                    return r;
                }
                m_searchResultList.push_back(r);
                if (r.status != Status::tssFound) break;
            }
        }
    }
    bool forward = options.direction == PdfDocumentTextSearchDirection::tsdForward;
    m_options.direction = options.direction;
    int size = int(m_searchResultList.size());
    if (size == 0) return {{}, Status::tssNotFound};
    if (forward)
        m_currentResultIndex = (m_currentResultIndex + 1) % size;
    else
        m_currentResultIndex = m_currentResultIndex <= 0 ? size - 1 : m_currentResultIndex - 1;
    return m_searchResultList[size_t(m_currentResultIndex)];
}

// Only the found entries, in the order the pass met them.
std::vector<PdfPageTextRange> PdfDocumentContinuousTextSearch::foundRanges() const {
    std::vector<PdfPageTextRange> ranges;
    for (const auto& r : m_searchResultList)
        if (r.status == Status::tssFound) ranges.push_back(r.range);
    return ranges;
}

// Builds the text of the first line that holds a part of the range's start word, with a space
// after each ended word. matchStart and matchEnd are UTF-32 offsets into that text, summed from
// the text lengths of the characters before the first selected character and up to the last
// selected one. Selected parts on other lines are not included.
PdfTextMatchContext matchContext(const PdfRecognizedContent& content, const PdfPageTextRange& range) {
    PdfTextMatchContext context;
    for (const PdfTextLine& line : content.lines) {
        bool inLine = false;
        for (int index : line.parts)
            if (content.parts[size_t(index)].wordIndex == range.startPosition.wordIndex) inLine = true;
        if (!inLine) continue;
        bool started = false;
        for (int index : line.parts) {
            const PdfTextWordPart& p = content.parts[size_t(index)];
            int from, to;
            if (selectedCharacters(p, range, from, to)) {
                size_t before = 0, upto = 0;
                for (int i = 0; i < to; ++i) {
                    size_t len = p.characters[size_t(i)].text.size();
                    if (i < from) before += len;
                    upto += len;
                }
                if (!started) context.matchStart = context.line.size() + before;
                started = true;
                context.matchEnd = context.line.size() + upto;
            }
            context.line += p.text;
            if (p.wordEnded) context.line.push_back(U' ');
        }
        while (!context.line.empty() && context.line.back() == U' ')
            context.line.pop_back();
        // Clamped because trimming trailing spaces can make the line shorter than the computed
        // end.
        context.matchEnd = std::min(context.matchEnd, context.line.size());
        context.matchStart = std::min(context.matchStart, context.matchEnd);
        break;
    }
    return context;
}

} // namespace pdf
