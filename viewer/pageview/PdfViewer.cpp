/*
 * Implements the scrollable page view: page layout in content coordinates, a render queue fed with
 * the pages around the visible ones, painting, zoom, rotation and input. rebuildPages computes
 * page sizes at 100% once per document, rotation or layout change. recalculateLayout scales them
 * to the zoom, places them in one column or in automatic rows, and sizes the scroll bars.
 * m_resyncLockCount and m_zoomProcessCount mark scrolling the viewer does itself, so
 * scrollContentsBy re-picks the current page and records history only for the user's scrolling.
 * Zooming stops the render queue behind a single-shot timer, and pages are drawn stretched until
 * it resumes.
 */
#include "viewer/pageview/PdfViewer.h"

#include "viewer/pageview/FindPanel.h"
#include "viewer/pageview/PasswordDialog.h"
#include "viewer/pageview/ViewerPaneHost.h"
#include "viewer/panes/NavigationPane.h"
#include "viewer/panes/ThumbnailsPage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace viewer {

namespace {

constexpr double kScreenDpi = 96.0; // logical resolution of the view; a PDF unit is 1/72 inch
// Pixels moved per arrow key or scroll bar step.
constexpr int kLineStep = 20;
const QColor kBackground(0xE6, 0xE6, 0xE6);
const QColor kPageFrame(0xA0, 0xA0, 0xA0);
const QColor kCurrentPageFrame(0x2B, 0x79, 0xD7);

// Guards each conversion of a scaled size to int: NaN and infinities become 0, and large values
// are clamped to ±1e9 so lround stays within int.
int roundToInt(double value) {
    if (!std::isfinite(value)) return 0;
    value = std::clamp(value, -1e9, 1e9);
    return int(std::lround(value));
}

} // namespace

PdfViewer::PdfViewer(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("pdfViewer1"));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(kLineStep);
    verticalScrollBar()->setSingleStep(kLineStep);
    viewport()->setMouseTracking(true); // the cursor and hint change over links

    m_renderContentTimer.setSingleShot(true);
    // The delay after a zoom before rendering at the new factor; see startRenderDelay.
    m_renderContentTimer.setInterval(m_renderContentDelay);
    connect(&m_renderContentTimer, &QTimer::timeout, this, &PdfViewer::renderDelayElapsed);

    // The pane sits over the left viewport margin; a spacer keeps the horizontal scroll bar
    // beside it rather than under it.
    m_paneScrollBarSpacer = new QWidget(this);
    m_paneScrollBarSpacer->setFixedWidth(0);
    addScrollBarWidget(m_paneScrollBarSpacer, Qt::AlignLeft);
    m_paneHost = new ViewerPaneHost(this);
    m_navigationPane = new NavigationPane(m_paneHost);
    m_navigationPane->setThumbnailsPage(new ThumbnailsPage(m_paneHost));
    connect(m_navigationPane, &NavigationPane::layoutChanged, this, &PdfViewer::layoutNavigationPane);
    // Called once here; later it runs on each layoutChanged signal and each resize.
    layoutNavigationPane();

    // One search thread, so searches run one after another.
    m_searchPool.setMaxThreadCount(1);
    // A child of the viewport, so it is drawn over the pages.
    m_findPanel = new FindPanel(viewport());
    m_findPanel->hide();
    connect(m_findPanel, &FindPanel::findRequested, this, [this](bool backward) { findNext(backward); });
    connect(m_findPanel, &FindPanel::closeRequested, this, &PdfViewer::hideFindPanel);
    connect(m_findPanel, &FindPanel::findAllRequested, this, &PdfViewer::findAll);
    connect(m_findPanel, &FindPanel::optionsChanged, this, [this] {
        if (!(currentHighlightKey() == m_highlightKey)) clearSearchHighlights();
    });
    connect(m_findPanel, &FindPanel::pageKey, this, [this](int key) {
        if (key == Qt::Key_PageUp)
            goToPrevPage();
        else
            goToNextPage();
    });
}

PdfViewer::~PdfViewer() {
    // Set first so that clear() emits no signals and updateRenderWindow does nothing from here on.
    m_destroying = true;
    cancelSearch();
    cancelCopy();
    delete m_navigationPane; // before the view it reads goes
    m_navigationPane = nullptr;
    m_renderContentTimer.stop();
    // The worker may be drawing from the document: stop it before the document goes.
    m_renderQueue.reset();
    m_document.reset();
}

void PdfViewer::setDocumentSourceFactory(DocumentSourceFactory factory) {
    m_factory = std::move(factory);
}

void PdfViewer::setPasswordProvider(DocumentSource::PasswordProvider provider) {
    m_passwordProvider = std::move(provider);
}

bool PdfViewer::askPassword(int attempt, std::string& password) {
    // A provider set by setPasswordProvider replaces the dialog completely.
    if (m_passwordProvider) return m_passwordProvider(attempt, password);
    // Over the window the user looks at: the viewer's own, or the launcher that opens a document
    // before the viewer's window is shown.
    QWidget* parent = window();
    if (!parent->isVisible() && QApplication::activeWindow()) parent = QApplication::activeWindow();
    return PasswordDialog::ask(parent, attempt, password);
}

bool PdfViewer::isDocumentLoaded() const {
    // False while clear() runs, so code reached from its signals sees no document.
    return m_document && !m_pages.empty() && !m_isDocumentClearing;
}

// ---------------------------------------------------------------------------------------------
// Loading and clearing

void PdfViewer::loadFromFile(const QString& path) {
    // Checked before anything is cleared, so a viewer without a factory keeps its current
    // document.
    if (!m_factory) throw std::runtime_error("No document reader is available.");
    // The flag and the wait cursor are undone by Restore's destructor on every exit, the rethrow
    // below included.
    m_isDocumentLoading = true;
    clear();
    setCursor(Qt::WaitCursor);
    struct Restore {
        PdfViewer* viewer;
        ~Restore() {
            viewer->m_isDocumentLoading = false;
            viewer->unsetCursor();
        }
    } restore{this};
    try {
        std::shared_ptr<DocumentSource> document = m_factory();
        if (!document) throw std::runtime_error("No document reader is available.");
        // The limit counts prompts for this one load. Once it is used up, the callback returns
        // false, the same answer a cancelled dialog gives.
        int attemptsLeft = kPasswordAttemptsLimit;
        document->load(path, [this, &attemptsLeft](int attempt, std::string& password) {
            if (attemptsLeft <= 0) return false;
            --attemptsLeft;
            return askPassword(attempt, password);
        });
        // Stored only after load returned. On an exception the view is cleared again and the
        // exception goes on to the caller.
        m_document = std::move(document);
    } catch (...) {
        clear();
        throw;
    }

    // The document is loaded: set the view up.
    m_rotation = RotationAngle::Ra0;
    rebuildPages();
    // Reset so that setSelPageIndex(0) differs from it and emits selectedPageChanged.
    m_selPageIndex = -1;
    if (!m_pages.empty()) {
        setSelPageIndex(0);
        scrollToPage(0);
    }
    // Forced, since the visible range may equal the one handed over for the previous document.
    updateRenderWindow(true);
    viewport()->update();
    // The history starts with the new document's first view.
    clearViewStateHistory();
    emit documentLoaded();
}

void PdfViewer::clear() {
    // Re-entry guard: a listener reacting to the signals below cannot start a second clear.
    if (m_isDocumentClearing) return;
    const bool hadDocument = m_document != nullptr;
    m_isDocumentClearing = true;
    if (hadDocument) emit m_paneHost->documentClosing(); // the results list stops its search
    cancelSearch();                                      // before the document goes
    cancelCopy();
    clearSearchHighlights();
    const bool hadSelection = hasSelection();
    resetSelection();
    // The signals in this method are not emitted while the viewer is being destroyed.
    if (hadSelection && !m_destroying) emit selectionChanged();
    if (m_findPanel && !m_findPanel->isHidden()) {
        m_findPanel->hide();
        if (!m_destroying) emit findPanelHidden();
    }
    hideFieldEditor(false);
    // The renderer is reset before m_document is released below.
    resetRenderer();
    m_document.reset();
    m_pages.clear();
    m_rowCount = 0;
    m_selPageIndex = -1;
    m_handDragging = false;
    m_attachmentFolder.reset(); // removes the files opened from this document
    clearLinks();
    m_history.clear();
    if (hadDocument && !m_destroying) emit viewStateHistoryChanged();
    if (m_handTool) {
        m_handTool = false;
        viewport()->unsetCursor();
        emit handToolChanged(false);
    }
    recalculateLayout();
    viewport()->update();
    // Dropped before documentUnloaded, so a listener that loads another document gets a full
    // clear() instead of the guard's early return.
    m_isDocumentClearing = false;
    if (hadDocument && !m_destroying) emit documentUnloaded();
}

void PdfViewer::resetRenderer() {
    // Returns the renderer to idle: no pending delay, no queued work and no remembered window. The
    // factor 0 matches no real factor, so the next updateRenderWindow hands over a full window.
    m_renderContentTimer.stop();
    m_isDocumentZooming = false;
    m_renderQueue.reset();
    m_freshBitmaps.clear();
    m_firstVisible = m_lastVisible = -1;
    m_lastWindowFactor = 0;
}

void PdfViewer::rebuildPages() {
    // The editor closes with its value; the widgets are placed anew.
    hideFieldEditor(true);
    m_widgets.clear();
    resetRenderer();
    m_pages.clear();
    const int count = m_document ? m_document->pageCount() : 0;
    // At ±90 degrees width and height trade places.
    const bool swap = m_rotation == RotationAngle::Plus90 || m_rotation == RotationAngle::Minus90;
    // The max keeps a negative count from the source out of resize.
    m_pages.resize(std::max(count, 0));
    for (int i = 0; i < count; ++i) {
        // Sizes are in PDF units; at 96 dpi a 612 x 792 page becomes 816 x 1056 pixels at 100%.
        QSizeF size = m_document->pageSize(i);
        if (swap) size.transpose();
        // A page without a usable box still gets a pixel, so no size is ever divided by zero.
        const int w = std::max(1, roundToInt(size.width() * kScreenDpi / 72.0));
        const int h = std::max(1, roundToInt(size.height() * kScreenDpi / 72.0));
        m_pages[size_t(i)].size100 = QSize(w, h);
    }
    recalculateLayout();
}

// ---------------------------------------------------------------------------------------------
// Layout

QSize PdfViewer::pageSize100(int index) const {
    // An index out of range gives an empty size.
    if (index < 0 || index >= pageCount()) return {};
    return m_pages[size_t(index)].size100;
}

int PdfViewer::computeAutoZoom() const {
    // Without pages or a fitting mode the current factor stays.
    if (m_pages.empty() || m_zoomMode == ZoomMode::None) return m_zoomFactor;
    // Space for the page and the gaps on both sides; the vertical scroll bar is counted as shown
    // so that fitting does not flip it on and off.
    int clientWidth = viewport()->width();
    if (!verticalScrollBar()->isVisible()) clientWidth -= verticalScrollBar()->sizeHint().width();
    const int clientHeight = viewport()->height();
    int widest = 0;
    for (const auto& page : m_pages)
        widest = std::max(widest, page.size100.width());
    if (widest <= 0 || clientWidth <= 0) return m_zoomFactor;
    // The percentage at which the widest 100% page and its two gaps fill the client width, rounded
    // down. Taking kPageGap as 8, an 816-pixel page and 832 client pixels give floor(832 / 832 *
    // 100) = 100.
    int factor = int(std::floor(double(clientWidth) / double(widest + 2 * kPageGap) * 100.0));
    if (m_zoomMode == ZoomMode::Pages) {
        // Fitting whole pages also limits by the current page's height. With no current page (-1),
        // the index is clamped to the first page.
        const int current = std::clamp(m_selPageIndex, 0, pageCount() - 1);
        const int height = m_pages[size_t(current)].size100.height();
        if (height > 0 && clientHeight > 0)
            factor = std::min(factor,
                              int(std::floor(double(clientHeight) / double(height + 2 * kPageGap) * 100.0)));
    }
    // The result always stays within the zoom limits.
    return std::clamp(factor, m_minZoomFactor, m_maxZoomFactor);
}

QPoint PdfViewer::contentOffset() const {
    // Content narrower or lower than the viewport is centred.
    const int x = std::max(0, (viewport()->width() - m_contentSize.width()) / 2);
    const int y = std::max(0, (viewport()->height() - m_contentSize.height()) / 2);
    // Subtracting the scroll values maps content coordinates to viewport coordinates; pageBounds
    // relies on this.
    return {x - horizontalScrollBar()->value(), y - verticalScrollBar()->value()};
}

void PdfViewer::recalculateLayout() {
    // Nesting depth of layout passes; the render delay below starts only from the outermost pass.
    ++m_layoutProcessCount;
    bool zoomedByMode = false;
    if (m_zoomMode != ZoomMode::None && !m_pages.empty()) {
        const int factor = computeAutoZoom();
        if (factor != m_zoomFactor) {
            m_zoomFactor = factor;
            emit zoomFactorChanged(m_zoomFactor);
            if (m_layoutProcessCount == 1) startRenderDelay();
            zoomedByMode = true;
        }
    }
    const double scale = m_zoomFactor / 100.0;
    // Gaps scale with the zoom but never drop below one pixel; page sizes likewise never reach
    // zero.
    const int gap = std::max(1, roundToInt(kPageGap * scale));
    for (auto& page : m_pages)
        page.bounds.setSize(QSize(std::max(1, roundToInt(page.size100.width() * scale)),
                                  std::max(1, roundToInt(page.size100.height() * scale))));

    int maxRowWidth = 0;
    int y = gap;
    m_rowCount = 0;
    if (m_pageLayout == PageLayout::SinglePageContinuous) {
        for (const auto& page : m_pages)
            maxRowWidth = std::max(maxRowWidth, page.bounds.width());
        // One column; every page centre shares the largest centre x.
        for (auto& page : m_pages) {
            // Half of the width difference centres narrower pages in the column.
            page.bounds.moveTopLeft(QPoint(gap + (maxRowWidth - page.bounds.width()) / 2, y));
            page.row = m_rowCount++;
            y += page.bounds.height() + gap;
        }
    } else {
        // Automatic rows: as many pages side by side as the viewport width holds, at least one.
        const int available = std::max(1, viewport()->width() - 2 * gap);
        size_t i = 0;
        std::vector<std::pair<size_t, size_t>> rows;
        while (i < m_pages.size()) {
            size_t end = i + 1;
            int width = m_pages[i].bounds.width();
            // A page joins the row while the width with gaps still fits. The first page always
            // starts a row, so a page wider than the viewport gets a row of its own.
            while (end < m_pages.size() && width + gap + m_pages[end].bounds.width() <= available) {
                width += gap + m_pages[end].bounds.width();
                ++end;
            }
            rows.emplace_back(i, end);
            maxRowWidth = std::max(maxRowWidth, width);
            i = end;
        }
        for (const auto& row : rows) {
            int rowWidth = 0, rowHeight = 0;
            for (size_t k = row.first; k < row.second; ++k) {
                // Second pass: each row is centred against the widest row, and each page
                // vertically within the row's tallest page.
                rowWidth += m_pages[k].bounds.width() + (k > row.first ? gap : 0);
                rowHeight = std::max(rowHeight, m_pages[k].bounds.height());
            }
            int x = gap + (maxRowWidth - rowWidth) / 2;
            for (size_t k = row.first; k < row.second; ++k) {
                auto& page = m_pages[k];
                page.bounds.moveTopLeft(QPoint(x, y + (rowHeight - page.bounds.height()) / 2));
                page.row = m_rowCount;
                x += page.bounds.width() + gap;
            }
            ++m_rowCount;
            y += rowHeight + gap;
        }
    }
    // The widest row plus a gap on each side, and down to the gap after the last row; an empty
    // size without pages.
    m_contentSize = m_pages.empty() ? QSize() : QSize(maxRowWidth + 2 * gap, y);
    updateScrollBars();
    // The open field editor follows the new page positions.
    placeFieldEditor();
    --m_layoutProcessCount;
    // Recorded after the pass is complete, so the history entry sees the final layout.
    if (zoomedByMode) recordViewState(ViewStateChangeType::Zooming);
}

void PdfViewer::updateScrollBars() {
    // Setting ranges can move the scroll values; the lock keeps scrollContentsBy from taking that
    // as user scrolling.
    ++m_resyncLockCount;
    const QSize view = viewport()->size();
    // The range covers only the overflow. Content narrower than the viewport gets range 0 and is
    // centred by contentOffset instead.
    horizontalScrollBar()->setRange(0, std::max(0, m_contentSize.width() - view.width()));
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    verticalScrollBar()->setRange(0, std::max(0, m_contentSize.height() - view.height()));
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
    --m_resyncLockCount;
}

QRect PdfViewer::pageBounds(int index) const {
    if (index < 0 || index >= pageCount()) return {};
    return m_pages[size_t(index)].bounds.translated(contentOffset());
}

int PdfViewer::pageAtViewportPoint(const QPoint& point) const {
    // Only pages in the range handed to the renderer last are tested. Before any range exists
    // (-1), the loop tests nothing and the result is -1.
    for (int i = std::max(0, m_firstVisible); i >= 0 && i <= m_lastVisible && i < pageCount(); ++i)
        if (pageBounds(i).contains(point)) return i;
    return -1;
}

void PdfViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutNavigationPane();
    if (isFindPanelVisible()) layoutFindPanel();
    // The lock keeps the scrolling caused by the new layout from re-picking the current page.
    ++m_resyncLockCount;
    const int keep = m_selPageIndex;
    const int before = m_zoomFactor;
    recalculateLayout();
    // When a fitting mode changed the factor, the kept page is brought back into view.
    if (before != m_zoomFactor && keep >= 0) scrollToPage(keep);
    --m_resyncLockCount;
    updateRenderWindow();
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Zoom, rotation, layout, tools

void PdfViewer::setZoomFactor(int factor) {
    factor = std::clamp(factor, m_minZoomFactor, m_maxZoomFactor);
    // Setting a factor by hand always leaves the fitting mode.
    const bool modeChanged = m_zoomMode != ZoomMode::None;
    m_zoomMode = ZoomMode::None;
    if (modeChanged) emit zoomModeChanged(m_zoomMode);
    if (factor != m_zoomFactor) applyZoom(factor, true);
}

void PdfViewer::zoomIn() {
    setZoomFactor(m_zoomFactor + m_zoomStep);
}
void PdfViewer::zoomOut() {
    setZoomFactor(m_zoomFactor - m_zoomStep);
}

void PdfViewer::setZoomMode(ZoomMode mode) {
    if (mode == m_zoomMode) return;
    m_zoomMode = mode;
    emit zoomModeChanged(mode);
    if (mode != ZoomMode::None) {
        const int factor = computeAutoZoom();
        if (factor != m_zoomFactor) applyZoom(factor, true);
    }
}

void PdfViewer::applyZoom(int factor, bool) {
    const int old = m_zoomFactor;
    // An old factor of zero or less gives no usable ratio for the anchor, and an equal factor
    // needs nothing.
    if (old <= 0 || factor == old) return;
    // Together with the lock, this counter keeps scrollContentsBy from treating the moves below as
    // the user's.
    ++m_zoomProcessCount;
    ++m_resyncLockCount;
    // The point under the mouse stays where it is when the mouse is over a page; else the centre.
    QPoint anchor(viewport()->width() / 2, viewport()->height() / 2);
    const QPoint mouse = viewport()->mapFromGlobal(QCursor::pos());
    // The mouse becomes the anchor only when it is inside the viewport and over a page.
    if (viewport()->rect().contains(mouse) && pageAtViewportPoint(mouse) >= 0) anchor = mouse;
    const QPoint oldScroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The renderer stops before the layout changes: the scroll bars moving below must not hand
    // it a window at the new factor, which it would start on only to be stopped at once.
    startRenderDelay();
    m_zoomFactor = factor;
    const ZoomMode mode = m_zoomMode;
    m_zoomMode = ZoomMode::None; // the layout must not recompute the factor just set
    recalculateLayout();
    m_zoomMode = mode;
    // The anchor keeps its content point. Going from 100 to 200 with scroll 0 and anchor 300, the
    // new value is (0 + 300) * 2 - 300 = 300.
    const double ratio = double(factor) / double(old);
    horizontalScrollBar()->setValue(roundToInt((oldScroll.x() + anchor.x()) * ratio - anchor.x()));
    verticalScrollBar()->setValue(roundToInt((oldScroll.y() + anchor.y()) * ratio - anchor.y()));
    --m_resyncLockCount;
    --m_zoomProcessCount;
    emit zoomFactorChanged(m_zoomFactor);
    viewport()->update();
    recordViewState(ViewStateChangeType::Zooming);
}

void PdfViewer::setRenderContentDelay(int ms) {
    m_renderContentDelay = std::clamp(ms, 50, 1000);
    m_renderContentTimer.setInterval(m_renderContentDelay);
}

void PdfViewer::startRenderDelay() {
    // Without a document, or with no delay, the window is handed over at once.
    if (!isDocumentLoaded() || m_renderContentDelay <= 0) {
        updateRenderWindow();
        return;
    }
    // Each call stops the queue and restarts the timer, so a quick series of zoom steps renders
    // once, after the last one.
    stopRenderer();
    // While set, paintPage does not emit pageBitmapPainted.
    m_isDocumentZooming = true;
    m_renderContentTimer.start();
}

void PdfViewer::stopRenderer() {
    m_renderQueue.stop();
}

void PdfViewer::renderDelayElapsed() {
    m_renderContentTimer.stop();
    // Resumed first because updateRenderWindow hands over no window while the queue is stopped.
    m_renderQueue.resume();
    m_isDocumentZooming = false;
    updateRenderWindow();
    viewport()->update();
}

void PdfViewer::setRotationAngle(RotationAngle angle) {
    if (angle == m_rotation) return;
    // The current page is kept across the rebuild and scrolled to again under the lock, since the
    // rebuild moves every page.
    const int keep = m_selPageIndex;
    m_rotation = angle;
    ++m_resyncLockCount;
    rebuildPages();
    if (keep >= 0 && keep < pageCount()) scrollToPage(keep);
    --m_resyncLockCount;
    emit rotationAngleChanged(angle);
    updateRenderWindow(true);
    viewport()->update();
    recordViewState(ViewStateChangeType::Rotation);
}

void PdfViewer::rotateClockwise() {
    setRotationAngle(rotationFromDegrees(rotationDegrees(m_rotation) - 90));
}

void PdfViewer::rotateCounterclockwise() {
    setRotationAngle(rotationFromDegrees(rotationDegrees(m_rotation) + 90));
}

void PdfViewer::setPageLayout(PageLayout layout) {
    if (layout == m_pageLayout) return;
    m_pageLayout = layout;
    const int keep = m_selPageIndex;
    ++m_resyncLockCount;
    rebuildPages();
    if (keep >= 0 && keep < pageCount()) scrollToPage(keep);
    --m_resyncLockCount;
    emit pageLayoutChanged(layout);
    // Forced, since the rows, and with them the pages around the visible ones, have changed.
    updateRenderWindow(true);
    viewport()->update();
}

void PdfViewer::setHandTool(bool on) {
    if (on == m_handTool) return;
    m_handTool = on;
    // Any drag in progress ends with the tool change.
    m_handDragging = false;
    if (on)
        viewport()->setCursor(Qt::OpenHandCursor);
    else
        viewport()->unsetCursor();
    emit handToolChanged(on);
}

void PdfViewer::setHighlightCurrentPage(bool on) {
    m_highlightCurrentPage = on;
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Current page and scrolling

void PdfViewer::setSelPageIndex(int index) {
    // -1 means no current page; selectedPageChanged fires only for a real page.
    index = std::clamp(index, -1, pageCount() - 1);
    if (index == m_selPageIndex) return;
    m_selPageIndex = index;
    viewport()->update();
    if (index >= 0) emit selectedPageChanged(index);
}

void PdfViewer::setCurrentPageIndex(int index) {
    if (m_pages.empty()) return;
    index = std::clamp(index, 0, pageCount() - 1);
    // The lock keeps this scroll from re-picking the page; one history entry is recorded after it.
    ++m_resyncLockCount;
    setSelPageIndex(index);
    scrollToPage(index);
    --m_resyncLockCount;
    updateRenderWindow();
    recordViewState(ViewStateChangeType::Scrolling);
}

void PdfViewer::goToFirstPage() {
    setCurrentPageIndex(0);
}
void PdfViewer::goToPrevPage() {
    setCurrentPageIndex(currentPageIndex() - 1);
}
void PdfViewer::goToNextPage() {
    setCurrentPageIndex(currentPageIndex() + 1);
}
void PdfViewer::goToLastPage() {
    setCurrentPageIndex(pageCount() - 1);
}

void PdfViewer::scrollToPage(int index) {
    if (index < 0 || index >= pageCount()) return;
    ++m_resyncLockCount;
    const QRect bounds = m_pages[size_t(index)].bounds;
    // The same gap as in recalculateLayout, so the page's top lands one gap below the top of the
    // viewport.
    const int gap = std::max(1, roundToInt(kPageGap * m_zoomFactor / 100.0));
    verticalScrollBar()->setValue(bounds.top() - gap);
    const int left = horizontalScrollBar()->value();
    // Scrolls sideways only when the page sticks out on either side; a page already in view keeps
    // the horizontal position.
    if (bounds.left() < left || bounds.right() > left + viewport()->width())
        horizontalScrollBar()->setValue(bounds.left() - gap);
    --m_resyncLockCount;
    viewport()->update();
}

// Runs for every scroll bar value change, whether from the user or from code. The deltas are
// unused because pageBounds reads the scroll values directly.
void PdfViewer::scrollContentsBy(int, int) {
    viewport()->update();
    placeFieldEditor();
    if (m_resyncLockCount == 0 && m_zoomProcessCount == 0) {
        // The user scrolled (scroll bars, wheel, keys, hand tool).
        resyncSelPageIndex();
        // During a hand drag, history is recorded once, on release.
        if (!m_handDragging) recordViewState(ViewStateChangeType::Scrolling);
    }
    updateRenderWindow();
}

void PdfViewer::resyncSelPageIndex() {
    // The current page is the visible page that shows the largest area; the first one on a tie.
    const QRect view = viewport()->rect();
    int best = -1;
    qint64 bestArea = -1;
    for (int i = 0; i < pageCount(); ++i) {
        const QRect visible = pageBounds(i).intersected(view);
        if (visible.isEmpty()) continue;
        // qint64 keeps width times height from overflowing at large zooms.
        const qint64 area = qint64(visible.width()) * visible.height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    // With no page in view, the current page stays.
    if (best >= 0) setSelPageIndex(best);
}

// ---------------------------------------------------------------------------------------------
// Renderer: which pages to render, the queue, completion

void PdfViewer::updateRenderWindow(bool force) {
    if (!isDocumentLoaded() || m_destroying) return;
    const QRect view = viewport()->rect();
    int first = -1, last = -1;
    for (int i = 0; i < pageCount(); ++i) {
        // first and last only bound the visible pages; in rows, a page between them may itself be
        // outside the view.
        if (pageBounds(i).intersects(view)) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (m_renderQueue.isStopped()) {
        // Pages are drawn stretched until the render delay has passed. The queue's window is now
        // older than the visible pages: it is handed over again when the queue resumes.
        m_firstVisible = first;
        m_lastVisible = last;
        // 0 matches no real factor, so the first call after resuming hands the window over.
        m_lastWindowFactor = 0;
        return;
    }
    const float factor = float(m_zoomFactor) / 100.0f;
    // With the range and factor unchanged, nothing is sent unless forced.
    if (!force && first == m_firstVisible && last == m_lastVisible && factor == m_lastWindowFactor) return;
    m_firstVisible = first;
    m_lastVisible = last;
    m_lastWindowFactor = factor;

    std::map<int, float> window;
    if (first >= 0) {
        // The window reaches one row above the first visible page and one row below the last. In
        // one column with pages 3 and 4 visible, it holds pages 2 to 5, all at the current factor.
        const int firstRow = m_pages[size_t(first)].row - 1;
        const int lastRow = m_pages[size_t(last)].row + 1;
        int start = first;
        while (start > 0 && m_pages[size_t(start - 1)].row >= firstRow)
            --start;
        int end = last;
        while (end + 1 < pageCount() && m_pages[size_t(end + 1)].row <= lastRow)
            ++end;
        for (int i = start; i <= end; ++i)
            window[i] = factor;
    }
    m_renderQueue.setWindow(window, first, last, force);
}

void PdfViewer::renderedPageChanged(int pageIndex, bool fresh) {
    // Fresh bitmaps are remembered until painted; paintPage then emits pageBitmapPainted for them.
    if (fresh) m_freshBitmaps.insert(pageIndex);
    viewport()->update(pageBounds(pageIndex));
}

double PdfViewer::renderPixelRatio() const {
    return devicePixelRatioF();
}

int PdfViewer::renderRotation() const {
    // Negated and wrapped into 0..359: a rotationDegrees of 90 gives ((-90 % 360) + 360) % 360 =
    // 270, and -90 gives 90.
    return ((-rotationDegrees(m_rotation)) % 360 + 360) % 360;
}

// ---------------------------------------------------------------------------------------------
// Painting

void PdfViewer::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), kBackground);
    if (m_pages.empty()) return;
    const QRect view = viewport()->rect();
    for (int i = 0; i < pageCount(); ++i) {
        const QRect rect = pageBounds(i);
        // Pages outside the paint rectangle or the viewport are skipped. Find marks and selection
        // are painted over each page in this order.
        if (!rect.intersects(event->rect()) || !rect.intersects(view)) continue;
        paintPage(painter, i, rect);
        paintFindMarks(painter, i, rect);
        paintSelection(painter, i, rect);
    }
    paintSelectionBand(painter);
    // The focus frame is hidden while a field is being edited.
    if (m_focusedLink.isValid() && !isEditingField()) {
        // Moving the top-left out by one pixel draws the dotted frame just outside the link's
        // rectangle.
        const QRect focus = linkRect(m_focusedLink).toAlignedRect().adjusted(-1, -1, 0, 0);
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(focus);
    }
}

void PdfViewer::paintPage(QPainter& painter, int index, const QRect& rect) {
    painter.fillRect(rect.translated(3, 3), QColor(0, 0, 0, 40)); // shadow
    const auto* item = cache().find(index);
    if (item && !item->bitmap.isNull()) {
        // deviceIndependentSize divides by the bitmap's pixel ratio, so a high-DPI render compares
        // with the logical page rectangle.
        const QSizeF logical = item->bitmap.deviceIndependentSize();
        // Bitmaps of the current size (within rounding) are drawn as they are; others are
        // stretched into the page until the new render arrives.
        if (std::abs(logical.width() - rect.width()) > 1.0 ||
            std::abs(logical.height() - rect.height()) > 1.0) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRectF(rect), item->bitmap);
        } else {
            // White first, so transparent parts of the bitmap show as white paper.
            painter.fillRect(rect, Qt::white);
            painter.drawImage(rect.topLeft(), item->bitmap);
        }
        // erase returns 1 only the first time a fresh page is painted, so the signal fires at most
        // once per render. During the zoom delay the mark is still removed and no signal is sent.
        if (m_freshBitmaps.erase(index) && !m_isDocumentZooming) emit pageBitmapPainted(index);
    } else {
        PreRenderPageInfo info;
        info.bounds = rect;
        info.pageIndex = index;
        info.scale = m_zoomFactor / 100.0;
        info.thumbnail = cache().secondLevelBitmap(index);
        bool done = false;
        painter.save();
        // A listener may draw the placeholder itself and set done. save and restore keep its
        // painter changes from reaching the frame drawn below.
        emit customDrawPreRenderPage(&painter, info, &done);
        painter.restore();
        if (!done) {
            if (!info.thumbnail.isNull()) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                painter.drawImage(QRectF(rect), info.thumbnail);
            } else {
                painter.fillRect(rect, Qt::white);
            }
        }
    }
    // The current page gets the 2-pixel highlight frame only when highlighting is on.
    const bool current = m_highlightCurrentPage && index == m_selPageIndex;
    painter.setPen(QPen(current ? kCurrentPageFrame : kPageFrame, current ? 2 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------------------------
// Mouse and keyboard

void PdfViewer::wheelEvent(QWheelEvent* event) {
    // Without Ctrl the wheel scrolls, and any zoom remainder is dropped.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        m_wheelAccumulator = 0;
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta == 0 || !isDocumentLoaded()) return;
    // High-resolution wheels send small deltas: one zoom step per 120 units (one notch).
    if ((m_wheelAccumulator > 0) != (delta > 0)) m_wheelAccumulator = 0;
    m_wheelAccumulator += delta;
    while (m_wheelAccumulator >= 120) {
        m_wheelAccumulator -= 120;
        zoomIn();
    }
    while (m_wheelAccumulator <= -120) {
        m_wheelAccumulator += 120;
        zoomOut();
    }
}

void PdfViewer::keyPressEvent(QKeyEvent* event) {
    if (!isDocumentLoaded()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Notes, find, form fields and selection get the key first, in this order; the first that
    // handles it ends processing.
    if (noteKey(event) || findKey(event) || formKey(event) || selectionKey(event)) {
        event->accept();
        return;
    }
    // The keypad flag is removed so keypad keys compare like the main keys; it is kept apart for
    // plus and minus.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const bool canScrollHorizontally = horizontalScrollBar()->maximum() > 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool left = event->key() == Qt::Key_Left;
        if (mods & Qt::AltModifier) {
            if (left)
                goToPrevView();
            else
                goToNextView();
            event->accept();
            return;
        }
        // Left and right scroll when the content is wider than the view, and turn pages otherwise.
        if (canScrollHorizontally)
            horizontalScrollBar()->triggerAction(left ? QAbstractSlider::SliderSingleStepSub
                                                      : QAbstractSlider::SliderSingleStepAdd);
        else if (left)
            goToPrevPage();
        else
            goToNextPage();
        event->accept();
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool up = event->key() == Qt::Key_Up;
        if (mods & Qt::ControlModifier) {
            if (up)
                goToPrevPage();
            else
                goToNextPage();
        } else {
            verticalScrollBar()->triggerAction(up ? QAbstractSlider::SliderSingleStepSub
                                                  : QAbstractSlider::SliderSingleStepAdd);
        }
        event->accept();
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Activates the focused link; without one the key does nothing.
        if (m_focusedLink.isValid()) {
            const auto& links = pageLinks(m_focusedLink.page);
            // The stored index is checked against the page's current link list before use.
            if (size_t(m_focusedLink.index) < links.size()) {
                const InteractiveOperationPtr operation = links[size_t(m_focusedLink.index)].operation;
                executeOperation(operation);
            }
        }
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        verticalScrollBar()->triggerAction(event->key() == Qt::Key_PageUp
                                               ? QAbstractSlider::SliderPageStepSub
                                               : QAbstractSlider::SliderPageStepAdd);
        event->accept();
        return;
    case Qt::Key_Home:
        goToFirstPage();
        event->accept();
        return;
    case Qt::Key_End:
        // The end of the document: the last page with its bottom in view, one step in the history.
        ++m_updateCount;
        goToLastPage();
        ++m_resyncLockCount;
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        --m_resyncLockCount;
        --m_updateCount;
        updateRenderWindow();
        recordViewState(ViewStateChangeType::Scrolling);
        event->accept();
        return;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        // Only Ctrl with keypad plus or minus: with Shift it rotates, otherwise it zooms.
        if (keypad && (mods & Qt::ControlModifier)) {
            const bool plus = event->key() == Qt::Key_Plus;
            if (mods & Qt::ShiftModifier) {
                if (plus)
                    rotateClockwise();
                else
                    rotateCounterclockwise();
            } else if (plus) {
                zoomIn();
            } else {
                zoomOut();
            }
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PdfViewer::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    // Presses of every button are counted, so a right click breaks a run of left clicks.
    const int clickCount = m_clicks.press(event->timestamp(), event->position().toPoint(), event->button());
    m_pressedLink = {};
    if (event->button() == Qt::LeftButton) {
        m_pressedLink = linkAt(event->position().toPoint());
        m_pressPosition = event->position().toPoint();
        notePressed(m_pressedLink.isValid() ? QPoint(-1, -1) : m_pressPosition);
    }
    if (!m_handTool && event->button() == Qt::LeftButton) {
        // A field while editing is allowed: its click, instead of a selection or a link.
        const WidgetRef widget = widgetAt(event->position().toPoint());
        if (widget.isValid()) {
            m_pressedLink = {};
            m_pressedNote = {};
            activateWidget(widget, event->position().toPoint());
            event->accept();
            return;
        }
        // A press outside any field ends the edit and keeps its value.
        if (isEditingField()) hideFieldEditor(true);
    }
    if (m_handTool && event->button() == Qt::LeftButton) {
        m_handDragging = true;
        m_dragStart = event->position().toPoint();
        // The drag works from the scroll position at press time, so each move sets absolute
        // values.
        m_dragScrollStart = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    // A press on a link follows it on release; elsewhere it selects.
    if (!m_handTool && !m_pressedLink.isValid() && selectionPress(event, clickCount)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PdfViewer::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    // Moving away from the pressed link makes the press a drag, not a click.
    if (m_pressedLink.isValid() &&
        (position - m_pressPosition).manhattanLength() >= QApplication::startDragDistance())
        m_pressedLink = {};
    updateLinkCursor(position);
    if (m_handDragging) {
        const QPoint delta = event->position().toPoint() - m_dragStart;
        // The content follows the hand: moving the mouse right lowers the horizontal value.
        horizontalScrollBar()->setValue(m_dragScrollStart.x() - delta.x());
        verticalScrollBar()->setValue(m_dragScrollStart.y() - delta.y());
        event->accept();
        return;
    }
    if ((event->buttons() & Qt::LeftButton) && (m_textDragging || m_imageDragging || m_bandDragging)) {
        selectionMove(position);
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PdfViewer::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    LinkRef clicked;
    // A click needs the release on the same link and within the drag distance of the press.
    if (event->button() == Qt::LeftButton && m_pressedLink.isValid() && linkAt(position) == m_pressedLink &&
        (position - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        clicked = m_pressedLink;
    m_pressedLink = {};
    if (m_handDragging && event->button() == Qt::LeftButton) {
        m_handDragging = false;
        viewport()->setCursor(m_handTool ? Qt::OpenHandCursor : Qt::ArrowCursor);
        // One history entry for the whole drag, since scrollContentsBy records nothing while
        // dragging.
        recordViewState(ViewStateChangeType::Scrolling);
        event->accept();
    } else {
        if (event->button() == Qt::LeftButton) selectionRelease(position);
        QAbstractScrollArea::mouseReleaseEvent(event);
    }
    // Notes get the release unless it completed a link click.
    if (event->button() == Qt::LeftButton && !clicked.isValid()) noteReleased(position);
    // The link runs after all release handling, and the cursor is updated afterwards for whatever
    // now lies under it.
    if (clicked.isValid()) {
        const auto& links = pageLinks(clicked.page);
        if (size_t(clicked.index) < links.size()) {
            const InteractiveOperationPtr operation = links[size_t(clicked.index)].operation;
            executeOperation(operation);
        }
        updateLinkCursor(position);
    }
}

} // namespace viewer
