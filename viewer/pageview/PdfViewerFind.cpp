// The page view's find panel and text search.
#include "viewer/pageview/FindPanel.h"
#include "viewer/pageview/PdfViewer.h"
#include "viewer/panes/NavigationPane.h"
#include "viewer/panes/SearchResultsPage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace viewer {

namespace {

// Painted over the page picture with partial alpha, so the words stay readable through both fills;
// kMatchFill is painted after kHighlightFill, so the current match shows on top of its own
// highlight.
const QColor kMatchFill(0, 120, 215, 90);      // the current match (the selection)
const QColor kHighlightFill(255, 230, 0, 110); // every other match on the page

// searchDone shows kNotFound for a NotFound status and kNoMore for a Finished one, and only when
// no done callback was given.
const char* const kNotFound = "已完成对文档的搜索.找不到匹配项.";
const char* const kNoMore = "已完成对文档的搜索.找不到更多匹配项.";

} // namespace

// A search's token, shared by the worker job and m_searchRun: the worker polls cancelled in its
// progress callback, and the GUI side compares the pointer with m_searchRun to drop results of a
// run that was replaced or stopped.
struct PdfViewer::SearchRun {
    std::atomic<bool> cancelled{false};
};

// The same token for the background count of all matches, compared with m_countRun.
struct PdfViewer::CountRun {
    std::atomic<bool> cancelled{false};
};

bool PdfViewer::isFindPanelVisible() const {
    return m_findPanel && !m_findPanel->isHidden();
}

// Top-right corner of the viewport, at least 360 pixels or the size hint wide but never wider than
// the viewport; e.g. an 800-pixel viewport and a hint of 300 give width 360 at x 799 + 1 - 360 =
// 440.
void PdfViewer::layoutFindPanel() {
    if (!m_findPanel) return;
    const QRect area = viewport()->rect();
    const int width = std::min(std::max(m_findPanel->sizeHint().width(), 360), area.width());
    const int height = m_findPanel->sizeHint().height();
    m_findPanel->setGeometry(area.right() + 1 - width, area.top(), width, height);
}

// A second call on a visible panel only refocuses and selects its text; a hidden panel is not
// shown while a search runs.
void PdfViewer::showFindPanel() {
    if (!m_findPanel || !isDocumentLoaded()) return;
    if (isFindPanelVisible()) {
        m_findPanel->edit()->setFocus();
        m_findPanel->edit()->selectAll();
        return;
    }
    if (isSearching()) return;
    // While the query is typed, the text of the page in view is recognised on the search's
    // thread (one job at a time: a search started meanwhile waits for it), so that Enter finds
    // the page's words ready instead of recognising them first.
    if (m_document && m_document->canFindText()) {
        // The job holds its own reference to the document; cancelSearch clears and waits for this
        // pool, so the job never outlives the viewer's hold on it.
        std::shared_ptr<DocumentSource> source = m_document;
        const int page = currentPageIndex();
        m_searchPool.start([source, page] {
            try {
                source->pageTextStart(page);
            } catch (...) {
                // only a head start: the search reads the page itself
            }
        });
    }
    layoutFindPanel();
    m_findPanel->setText(m_searchString);
    m_findPanel->show();
    m_findPanel->raise();
    placeFieldEditor(); // the editor is clipped where the panel covers it
    m_findPanel->edit()->setFocus();
    m_findPanel->edit()->selectAll();
    emit findPanelShown();
    viewport()->update();
}

// Refused while a search runs, so the panel that started it stays. With clearSearchStringOnClose
// the query and its cached highlights are dropped; the keyboard focus returns to the page view.
void PdfViewer::hideFindPanel() {
    if (!isFindPanelVisible() || isSearching()) return;
    if (m_clearSearchStringOnClose) {
        m_findPanel->setText({});
        m_searchString.clear();
        clearSearchHighlights();
    }
    m_findPanel->hide();
    placeFieldEditor();
    emit findPanelHidden();
    setFocus();
    viewport()->update();
}

// Highlights are cached for one query and option set; any difference from m_highlightKey means the
// cache belongs to another query.
PdfViewer::HighlightKey PdfViewer::currentHighlightKey() const {
    HighlightKey key;
    key.text = m_searchString;
    if (m_findPanel) {
        key.caseSensitive = m_findPanel->caseSensitive();
        key.wholeWords = m_findPanel->wholeWords();
    }
    return key;
}

void PdfViewer::findNext(bool backward) {
    runSearch(backward, false);
}

// Searches for the panel's trimmed text from the current page, or from page 0 when
// fromDocumentStart; it does nothing without a document, while another search runs, or for empty
// text. The worker reports progress and the result back to the GUI thread by queued calls.
void PdfViewer::runSearch(bool backward, bool fromDocumentStart) {
    if (!isDocumentLoaded() || isSearching() || !m_findPanel) return;
    const QString text = m_findPanel->text().trimmed();
    if (text.isEmpty()) return;
    m_searchString = text;
    TextFindOptions options;
    options.caseSensitive = m_findPanel->caseSensitive();
    options.wholeWords = m_findPanel->wholeWords();
    options.backward = backward;
    options.restart = fromDocumentStart;
    if (!(currentHighlightKey() == m_highlightKey)) clearSearchHighlights();
    showMatchPosition(); // a position of another query no longer holds

    auto run = std::make_shared<SearchRun>();
    m_searchRun = run;
    std::shared_ptr<DocumentSource> source = m_document;
    const int start = fromDocumentStart ? 0 : currentPageIndex();
    // Lets the worker see whether the viewer still exists; the posted lambdas check it again,
    // since the viewer can go between posting and running.
    QPointer<PdfViewer> self(this);
    emit searchProgress(start, 0);
    m_searchPool.start([self, run, source, text, start, options]() {
        TextFindResult result;
        try {
            // Returning false stops findText. Progress 0.375 becomes 38 percent by lround;
            // progress of a replaced run is dropped by the m_searchRun comparison.
            result = source->findText(text, start, options, [self, run](int page, double progress) {
                if (run->cancelled.load()) return false;
                if (self)
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, run, page, progress] {
                            if (self && self->m_searchRun == run)
                                emit self->searchProgress(page, int(std::lround(progress * 100)));
                        },
                        Qt::QueuedConnection);
                return true;
            });
        } catch (...) {
            // An exception from the document is reported as an Aborted result, not lost on the
            // worker thread.
            result.status = TextFindStatus::Aborted;
        }
        // A cancelled run posts nothing: stopSearch has already reported it as aborted.
        if (run->cancelled.load() || !self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, run, result] {
                if (self) self->searchDone(run, result);
            },
            Qt::QueuedConnection);
    });
}

// A running search is stopped first, because showFindPanel will not show a hidden panel while one
// runs; stopping reports Aborted to the previous done.
void PdfViewer::findText(const QString& text, std::function<void(TextFindStatus)> done) {
    if (!isDocumentLoaded() || !m_findPanel || text.trimmed().isEmpty()) return;
    if (isSearching()) stopSearch();
    showFindPanel();
    m_findPanel->setText(text);
    m_findDone = std::move(done);
    // The first match in the document, wherever the view stands and whatever was searched before.
    runSearch(false, true);
    // When no search started, done is dropped here so that a later findNext does not hand its end
    // to it.
    if (!isSearching()) m_findDone = nullptr;
}

// The search runs in the navigation pane's results page with the panel's text, case and whole-word
// options, not on this view's search pool.
void PdfViewer::findAll() {
    if (!isDocumentLoaded() || !m_findPanel || !m_navigationPane) return;
    const QString text = m_findPanel->text().trimmed();
    if (text.isEmpty()) return;
    TextFindOptions options;
    options.caseSensitive = m_findPanel->caseSensitive();
    options.wholeWords = m_findPanel->wholeWords();
    m_navigationPane->searchResults()->start(text, options);
    m_navigationPane->openPage(NavigationPageKind::SearchResults);
}

// The rectangles are taken as given, in user space; they become the current match, just as a
// result of findNext would.
void PdfViewer::showTextMatch(int pageIndex, const std::vector<QRectF>& rects) {
    if (!isDocumentLoaded() || pageIndex < 0 || pageIndex >= pageCount()) return;
    m_searchMatch = {};
    m_searchMatch.status = TextFindStatus::Found;
    m_searchMatch.pageIndex = pageIndex;
    m_searchMatch.rects = rects;
    revealMatch(pageIndex, rects);
    countMatches();
    showMatchPosition();
}

// The union of the match boxes decides the scroll; with no boxes only the page is scrolled into
// view.
void PdfViewer::revealMatch(int pageIndex, const std::vector<QRectF>& rects) {
    QRectF area;
    for (const QRectF& rect : rects)
        area = area.isNull() ? rect : area.united(rect);
    if (area.isNull()) {
        scrollToPage(pageIndex);
        viewport()->update();
        return;
    }
    const QRect rect = contentRectOfView(pageIndex, area);
    const QPoint origin = -contentOffset(); // the view's top-left corner in the content
    const QRect visible(origin, viewport()->size());
    // The find panel lies over the top of the view.
    const QRect panel = isFindPanelVisible() ? m_findPanel->geometry() : QRect();
    const bool covered = !panel.isEmpty() && panel.translated(origin).intersects(rect);
    // The lock count stays raised across the scroll and the setSelPageIndex call, and drops before
    // updateRenderWindow.
    ++m_resyncLockCount;
    if (!visible.contains(rect) || covered) {
        // About a third down the view, and below the find panel.
        constexpr int kMargin = 8;
        // E.g. a 600-pixel view gives top 200; a find panel whose bottom is at 250 pushes it to
        // 259.
        int top = viewport()->height() / 3;
        if (!panel.isEmpty()) top = std::max(top, panel.bottom() + 1 + kMargin);
        verticalScrollBar()->setValue(rect.top() - top);
        // Horizontal scroll only when the match runs past a side: in an 800-pixel view a 100-wide
        // match centred at x 1500 gives a scroll value of 1100.
        if (rect.left() < visible.left() || rect.right() > visible.right()) {
            // Sideways only as far as needed: the match's start at the left edge when it is
            // wider than the view.
            const int left = rect.width() + 2 * kMargin > visible.width()
                                 ? rect.left() - kMargin
                                 : rect.center().x() - visible.width() / 2;
            horizontalScrollBar()->setValue(left);
        }
    }
    setSelPageIndex(pageIndex);
    --m_resyncLockCount;
    updateRenderWindow();
    viewport()->update();
}

// Counts every match of the current query once per query and option set: a finished or running
// count of the same key is kept, anything else is cancelled and restarted.
void PdfViewer::countMatches() {
    const HighlightKey key = currentHighlightKey();
    if (!m_document || key.text.isEmpty()) return;
    if (key == m_countKey && (m_countDone || m_countRun)) return;
    cancelMatchCount();
    m_countKey = key;
    auto run = std::make_shared<CountRun>();
    m_countRun = run;
    TextFindOptions options;
    options.caseSensitive = key.caseSensitive;
    options.wholeWords = key.wholeWords;
    std::shared_ptr<DocumentSource> source = m_document;
    QPointer<PdfViewer> self(this);
    const QString text = key.text;
    m_countPool.start([self, run, source, text, options] {
        std::vector<std::pair<int, QRectF>> matches;
        bool complete = false;
        try {
            complete = source->findAllText(
                text, options, [run](int, double) { return !run->cancelled.load(); },
                [&matches](const TextMatch& match) {
                    // Each match is kept as its page and first box; showMatchPosition finds the
                    // current match among these.
                    matches.emplace_back(match.pageIndex,
                                         match.rects.empty() ? QRectF() : match.rects.front());
                });
        } catch (...) {
            complete = false;
        }
        // Only a complete count reaches the view, so the panel never shows a partial total.
        if (!complete || run->cancelled.load() || !self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, run, matches = std::move(matches)]() mutable {
                if (!self || self->m_countRun != run) return;
                self->m_countRun.reset();
                self->m_countDone = true;
                self->m_countedMatches = std::move(matches);
                self->showMatchPosition();
            },
            Qt::QueuedConnection);
    });
}

// Resets the count and blocks until a running count job stops at its next progress check.
void PdfViewer::cancelMatchCount() {
    if (m_countRun) m_countRun->cancelled = true;
    m_countRun.reset();
    m_countDone = false;
    m_countKey = {};
    m_countedMatches.clear();
    // The count holds the document: it stops at its next page and is waited for.
    m_countPool.clear();
    m_countPool.waitForDone();
}

// The position is the 1-based index of the counted match on the same page whose first box equals
// the current match's within 0.01 user-space units; e.g. counted (2,a),(2,b),(5,c) and a match
// near b on page 2 show 2 of 3. With no count or no equal match, 0 of 0 is shown.
void PdfViewer::showMatchPosition() {
    if (!m_findPanel) return;
    int n = 0;
    if (m_countDone && m_countKey == currentHighlightKey() && m_searchMatch.pageIndex >= 0 &&
        !m_searchMatch.rects.empty()) {
        const QRectF first = m_searchMatch.rects.front();
        const auto near = [](const QRectF& a, const QRectF& b) {
            constexpr double kTolerance = 0.01;
            return std::abs(a.left() - b.left()) < kTolerance && std::abs(a.top() - b.top()) < kTolerance &&
                   std::abs(a.right() - b.right()) < kTolerance &&
                   std::abs(a.bottom() - b.bottom()) < kTolerance;
        };
        for (size_t i = 0; i < m_countedMatches.size(); ++i)
            if (m_countedMatches[i].first == m_searchMatch.pageIndex &&
                near(m_countedMatches[i].second, first)) {
                n = int(i) + 1;
                break;
            }
    }
    m_findPanel->setMatchPosition(n, n > 0 ? int(m_countedMatches.size()) : 0);
    // Laid out again so its width follows its size hint after the position changes.
    if (isFindPanelVisible()) layoutFindPanel();
}

// Unlike cancelSearch it does not wait for the worker: dropping m_searchRun makes searchDone
// ignore a late result. done is moved out before it is called, so it can start a new search that
// sets m_findDone again.
void PdfViewer::stopSearch() {
    if (!m_searchRun) return;
    m_searchRun->cancelled = true;
    m_searchRun.reset();
    std::function<void(TextFindStatus)> done = std::move(m_findDone);
    m_findDone = nullptr;
    emit searchFinished(TextFindStatus::Aborted);
    if (done) done(TextFindStatus::Aborted);
}

// A Found result inside the page range becomes the current match and is revealed and counted; any
// other end clears the match and reports progress for page -1.
void PdfViewer::searchDone(const std::shared_ptr<SearchRun>& run, const TextFindResult& result) {
    if (m_searchRun != run) return; // cancelled: a newer document or search replaced it
    m_searchRun.reset();
    std::function<void(TextFindStatus)> done = std::move(m_findDone);
    m_findDone = nullptr;
    if (result.status == TextFindStatus::Found && result.pageIndex >= 0 && result.pageIndex < pageCount()) {
        m_searchMatch = result;
        revealMatch(result.pageIndex, result.rects);
        countMatches();
        showMatchPosition();
        emit searchProgress(result.pageIndex, 100);
        emit searchFinished(result.status);
        if (done) done(result.status);
        return;
    }
    m_searchMatch = {};
    showMatchPosition();
    viewport()->update();
    emit searchProgress(-1, 100);
    emit searchFinished(result.status);
    // A done callback takes the place of the end-of-search messages; Aborted never shows a
    // message.
    if (done) {
        done(result.status);
        return;
    }
    if (result.status == TextFindStatus::NotFound || result.status == TextFindStatus::Finished) {
        const QString message =
            QString::fromUtf8(result.status == TextFindStatus::NotFound ? kNotFound : kNoMore);
        if (m_informationHandler) {
            m_informationHandler(message);
        } else {
            QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), message,
                            QMessageBox::Ok, window());
            box.exec();
        }
        // The modal box took the focus; it is given back to the query field.
        if (isFindPanelVisible()) m_findPanel->edit()->setFocus();
    }
}

// Besides stopping the run, the generation bump makes late highlight results be ignored, and the
// match count is stopped as well.
void PdfViewer::cancelSearch() {
    if (m_searchRun) m_searchRun->cancelled = true;
    m_searchRun.reset();
    m_findDone = nullptr;
    ++m_highlightGeneration;
    // Jobs hold the document; they stop at their next check and are waited for here, so the
    // document is never released on a worker thread under a running search.
    m_searchPool.clear();
    m_searchPool.waitForDone();
    m_highlightsPending.clear();
    m_searchMatch = {};
    cancelMatchCount();
    if (m_findPanel) m_findPanel->setMatchPosition(0, 0);
}

// The generation bump discards highlight jobs still running; the key is read again so new requests
// use the panel's current options.
void PdfViewer::clearSearchHighlights() {
    ++m_highlightGeneration;
    m_highlights.clear();
    m_highlightsPending.clear();
    m_highlightKey = currentHighlightKey();
    viewport()->update();
}

std::vector<std::vector<QRectF>> PdfViewer::searchHighlights(int pageIndex) const {
    auto it = m_highlights.find(pageIndex);
    return it == m_highlights.end() ? std::vector<std::vector<QRectF>>{} : it->second;
}

// One job per page: a page already cached or pending is not asked again.
void PdfViewer::requestHighlights(int pageIndex) {
    if (!m_document || m_searchString.isEmpty() || m_highlights.count(pageIndex) ||
        m_highlightsPending.count(pageIndex))
        return;
    // Changed options or query drop the stale highlights before this page is asked for.
    if (!(currentHighlightKey() == m_highlightKey)) clearSearchHighlights();
    m_highlightsPending.insert(pageIndex);
    TextFindOptions options;
    options.caseSensitive = m_highlightKey.caseSensitive;
    options.wholeWords = m_highlightKey.wholeWords;
    const QString text = m_highlightKey.text;
    const int generation = m_highlightGeneration;
    std::shared_ptr<DocumentSource> source = m_document;
    QPointer<PdfViewer> self(this);
    m_searchPool.start([self, source, text, options, pageIndex, generation]() {
        // If the viewer is gone before the job starts, the page is not read.
        if (!self) return;
        std::vector<std::vector<QRectF>> matches;
        try {
            matches = source->textMatchesOnPage(pageIndex, text, options, 10000);
        } catch (...) {
        }
        // An exception leaves matches empty; that empty list is still stored, so the page is not
        // asked again until the highlights are cleared.
        QMetaObject::invokeMethod(
            self.data(),
            [self, matches = std::move(matches), pageIndex, generation]() mutable {
                // Results of an older generation are dropped and remain pending neither, since
                // clearSearchHighlights already emptied the pending set.
                if (!self || self->m_highlightGeneration != generation) return;
                self->m_highlightsPending.erase(pageIndex);
                self->m_highlights[pageIndex] = std::move(matches);
                self->viewport()->update(self->pageBounds(pageIndex));
                emit self->searchHighlightsReady(pageIndex);
            },
            Qt::QueuedConnection);
    });
}

// Highlights show only while the panel is visible with a query; the current match shows even with
// the panel hidden. A page without highlights asks for them while painting, and their arrival
// repaints its bounds.
void PdfViewer::paintFindMarks(QPainter& painter, int index, const QRect& rect) {
    const bool highlight = isFindPanelVisible() && !m_searchString.isEmpty();
    if (!highlight && m_searchMatch.pageIndex != index) return;
    const PageGeometry geometry = pageGeometry(index);
    painter.save();
    painter.setPen(Qt::NoPen);
    if (highlight) {
        auto it = m_highlights.find(index);
        if (it == m_highlights.end())
            requestHighlights(index);
        else
            for (const auto& match : it->second)
                for (const QRectF& box : match)
                    painter.fillRect(geometry.toView(box).translated(rect.topLeft()), kHighlightFill);
    }
    if (m_searchMatch.pageIndex == index)
        for (const QRectF& box : m_searchMatch.rects)
            painter.fillRect(geometry.toView(box).translated(rect.topLeft()), kMatchFill);
    painter.restore();
}

// Keys of the page view for the find panel; true when the key was used.
bool PdfViewer::findKey(QKeyEvent* event) {
    // The keypad modifier is removed so that keys on the keypad count the same as on the main
    // keyboard.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_F && mods == Qt::ControlModifier) {
        showFindPanel();
        return true;
    }
    // F3 with no modifier, or with Shift only, searches the next match, backward with Shift; a
    // hidden panel is shown first.
    if (event->key() == Qt::Key_F3 && (mods & ~Qt::ShiftModifier) == 0) {
        if (!isFindPanelVisible()) showFindPanel();
        findNext(mods & Qt::ShiftModifier);
        return true;
    }
    // Escape is used only while the panel is visible; otherwise the key goes on to the view's
    // other handlers.
    if (event->key() == Qt::Key_Escape && isFindPanelVisible()) {
        hideFindPanel();
        return true;
    }
    return false;
}

} // namespace viewer
