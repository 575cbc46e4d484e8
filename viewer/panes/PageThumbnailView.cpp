/*
 * Lays the pages out as rows of square cells of edge m_size, centred across and scrolled down, and
 * paints each page from the render queue's cache. setHost wires the host's signals so document
 * loads, rotations, page edits and current-page moves reach setDocument and onViewerPageChanged.
 * Clicks and keys go back the other way through goToPageInViewer, with m_syncLockCount keeping the
 * two sides from echoing each other. updateRenderWindow tells the queue which pages near the
 * visible rows to draw and at what scale. A size change stops the queue, and a single-shot timer
 * resumes it once the size has settled.
 */
#include "viewer/panes/PageThumbnailView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

constexpr double kScreenDpi = 96.0; // a page pixel at 100 percent is 1/96 inch; a PDF unit 1/72
// Alpha on the 0..255 scale for the highlight fill behind selected pictures, so the highlight
// colour is drawn slightly translucent.
constexpr int kSelectionAlpha = 200;

// NaN and infinities give 0. The clamp keeps the lround result inside int range, so 3e12 becomes
// 1000000000 rather than overflowing.
int roundToInt(double value) {
    if (!std::isfinite(value)) return 0;
    return int(std::lround(std::clamp(value, -1e9, 1e9)));
}

} // namespace

// WA_OpaquePaintEvent holds because paintEvent fills the whole exposed rect with the Window colour
// before drawing cells. The timer is single-shot and setThumbnailSize restarts it, so rendering
// resumes only kRenderContentDelay ms after the last change in a burst. With no pages yet,
// updateCaptionSize measures "1".
PageThumbnailView::PageThumbnailView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("pageThumbnailView"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    m_renderContentTimer.setSingleShot(true);
    m_renderContentTimer.setInterval(kRenderContentDelay);
    connect(&m_renderContentTimer, &QTimer::timeout, this, &PageThumbnailView::renderDelayElapsed);
    updateCaptionSize();
}

PageThumbnailView::~PageThumbnailView() {
    // Set first so that setHost(nullptr) skips clear() and updateRenderWindow returns early while
    // the members are torn down.
    m_destroying = true;
    setHost(nullptr);
    m_renderContentTimer.stop();
    // The worker may be drawing from the document: stop it before the document goes.
    m_renderQueue.reset();
    m_document.reset();
}

// ---------------------------------------------------------------------------------------------
// Document and viewer

void PageThumbnailView::setHost(PaneHost* host) {
    // Dropping the old host's connections first means a switch of hosts never leaves the previous
    // host driving this view.
    for (const auto& connection : m_hostConnections)
        disconnect(connection);
    m_hostConnections.clear();
    m_host = host;
    if (!host) {
        if (!m_destroying) clear();
        return;
    }
    m_hostConnections = {
        connect(host, &PaneHost::documentLoaded, this, &PageThumbnailView::onViewerDocumentLoaded),
        connect(host, &PaneHost::documentUnloaded, this, &PageThumbnailView::clear),
        connect(host, &PaneHost::currentPageChanged, this, &PageThumbnailView::onViewerPageChanged),
        connect(host, &PaneHost::rotationAngleChanged, this, &PageThumbnailView::onViewerRotationChanged),
        connect(host, &PaneHost::pagesChanged, this, &PageThumbnailView::onViewerPagesChanged),
        connect(host, &PaneHost::pagesRedrawn, this, &PageThumbnailView::onViewerPagesRedrawn),
        // While the page view's scroll bar is dragged the thumbnails wait, then catch up once.
        connect(host, &PaneHost::scrollingFinished, this, &PageThumbnailView::syncWithViewer),
        // Hosts draw placeholders for thumbnails through the viewer, as they do for its pages.
        connect(this, &PageThumbnailView::customDrawPreRenderPageThumbnail, host,
                &PaneHost::customDrawPreRenderPageThumbnail),
    };
    // Picks up a document the host already shows, without waiting for its next documentLoaded
    // signal.
    onViewerDocumentLoaded();
}

void PageThumbnailView::onViewerDocumentLoaded() {
    if (!m_host) return;
    if (m_host->isDocumentLoaded())
        setDocument(m_host->document(), m_host->rotationAngle());
    else
        clear();
}

// setDocument must run again with the same rotation to rebuild the page sizes. m_rotation is moved
// to another value so the equality check in onViewerRotationChanged lets it through. For example,
// with Ra0 current, m_rotation becomes Ra180 and the call with Ra0 then rebuilds.
void PageThumbnailView::onViewerPagesChanged() {
    if (!m_document) return;
    const RotationAngle rotation = m_rotation;
    m_rotation = rotation == RotationAngle::Ra0 ? RotationAngle::Ra180 : RotationAngle::Ra0;
    onViewerRotationChanged(rotation); // sizes and pictures made anew, the selection kept
}

void PageThumbnailView::onViewerPagesRedrawn(const QList<int>& pages) {
    if (!m_document) return;
    // The old pictures are shown until the new ones are drawn.
    m_renderQueue.invalidatePages(std::vector<int>(pages.begin(), pages.end()));
    viewport()->update();
}

// setDocument clears the selection, the focus and the anchor, so they are saved here and put back
// afterwards. ensurePageVisible ignores a focus of -1.
void PageThumbnailView::onViewerRotationChanged(RotationAngle angle) {
    if (!m_document || angle == m_rotation) return;
    // The pictures turn with the page view; the selection and the size stay.
    const std::set<int> selection = m_selectedPages;
    const int focused = m_focusedPageIndex;
    const int lastClicked = m_lastClickedPageIndex;
    setDocument(m_document, angle);
    m_selectedPages = selection;
    m_focusedPageIndex = focused;
    m_lastClickedPageIndex = lastClicked;
    ensurePageVisible(focused);
    viewport()->update();
}

void PageThumbnailView::setDocument(std::shared_ptr<DocumentSource> document, RotationAngle rotation) {
    // Captured before clearing, so selectionChanged is emitted when a selection is lost as well as
    // when one is gained.
    const bool hadSelection = !m_selectedPages.empty();
    // The queue is reset before m_document changes, so it stops working on the old document.
    resetRenderer();
    m_document = std::move(document);
    m_rotation = rotation;
    m_pages.clear();
    m_selectedPages.clear();
    m_focusedPageIndex = -1;
    m_lastClickedPageIndex = -1;
    // A negative page count from the document is treated as zero pages.
    const int count = m_document ? std::max(0, m_document->pageCount()) : 0;
    // At plus or minus 90 degrees a page's width and height trade places.
    const bool swap = rotation == RotationAngle::Plus90 || rotation == RotationAngle::Minus90;
    m_pages.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        QSizeF size = m_document->pageSize(i);
        if (swap) size.transpose();
        // A page without a usable box still gets a pixel, so no scale is ever divided by zero.
        m_pages[size_t(i)].size100 = QSize(std::max(1, roundToInt(size.width() * kScreenDpi / 72.0)),
                                           std::max(1, roundToInt(size.height() * kScreenDpi / 72.0)));
    }
    updateCaptionSize();
    recalculateLayout();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    // The host's current page is followed only when this document is the one the host shows; a
    // view used on its own keeps no selection.
    if (m_host && m_host->isDocumentLoaded() && m_document == m_host->document())
        onViewerPageChanged(m_host->currentPageIndex());
    // Forced, because the visible range may match the previous document's and would otherwise be
    // skipped.
    updateRenderWindow(true);
    viewport()->update();
    if (hadSelection || !m_selectedPages.empty()) emit selectionChanged();
}

void PageThumbnailView::clear() {
    // The size stays; the selection and every picture go.
    setDocument(nullptr);
}

// An index out of range gives an empty QSize.
QSize PageThumbnailView::pageSize100(int index) const {
    if (index < 0 || index >= pageCount()) return {};
    return m_pages[size_t(index)].size100;
}

// ---------------------------------------------------------------------------------------------
// Layout

double PageThumbnailView::dpiScale() const {
    // The factor from 96-dpi design pixels to this screen. A logical DPI of 144 gives 1.5, so
    // scaled(10) is 15; a DPI of 0 falls back to 1.
    return logicalDpiX() > 0 ? logicalDpiX() / kScreenDpi : 1.0;
}

int PageThumbnailView::scaled(int pixels) const {
    return roundToInt(pixels * dpiScale());
}

void PageThumbnailView::updateCaptionSize() {
    // Room for the widest page number: the one of the last page.
    const QString widest = QString::number(std::max(1, pageCount()));
    // Called again when the page count or the font changes. The caption height also takes room
    // from the picture in cellGeometry.
    m_pageCaptionSize = fontMetrics().size(Qt::TextSingleLine, widest);
}

// For example, a 500-pixel viewport with 160-pixel cells holds 3 columns. A cell wider than the
// view still gives one column.
int PageThumbnailView::columnCount() const {
    // As many columns of cells as the view holds side by side, at least one.
    return std::max(1, viewport()->width() / std::max(1, m_size));
}

QPoint PageThumbnailView::contentOffset() const {
    // The columns of cells are centred in the view.
    const int x = std::max(0, (viewport()->width() - columnCount() * m_size) / 2);
    return {x - horizontalScrollBar()->value(), -verticalScrollBar()->value()};
}

void PageThumbnailView::recalculateLayout() {
    const QSize view = viewport()->size();
    const int columns = columnCount();
    const int width = m_pages.empty() ? 0 : columns * m_size;
    // Rounded up to whole rows: 10 pages in 3 columns make 4 rows, or 640 pixels at size 160.
    // qint64 keeps many pages at kMaxSize from overflowing; the clamp on the range below brings it
    // back into int.
    const qint64 height = qint64(m_size) * ((pageCount() + columns - 1) / columns);
    // The horizontal range is non-zero only when a single column is wider than the viewport.
    horizontalScrollBar()->setRange(0, std::max(0, width - view.width()));
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    horizontalScrollBar()->setSingleStep(std::max(1, m_size / 8));
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(height - view.height(), 0, 2000000000)));
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
    verticalScrollBar()->setSingleStep(std::max(1, m_size / 4));
}

PageThumbnailView::CellGeometry PageThumbnailView::cellGeometry(int index) const {
    CellGeometry g;
    // An out-of-range index gives a cell of empty rectangles with scale 0.
    if (index < 0 || index >= pageCount()) return g;
    const QPoint offset = contentOffset();
    const int columns = columnCount();
    g.cell = QRect(offset.x() + (index % columns) * m_size, offset.y() + (index / columns) * m_size, m_size,
                   m_size);

    // The picture area: the cell less its margins, and less the caption below the picture.
    const int captionHeight = scaled(kCaptionSpacing) + m_pageCaptionSize.height();
    const int areaWidth = std::max(1, m_size - scaled(kCellMargin) - scaled(kPageIndent));
    const int areaHeight = std::max(1, areaWidth - captionHeight);
    const QSize page = m_pages[size_t(index)].size100;
    // The tighter of the two fits wins. For 793 x 1123, scale = min(130/793, 104/1123) = 0.0926,
    // giving a 73 x 104 picture. size100 is at least 1 x 1, so neither division is by zero.
    g.scale = std::min(double(areaWidth) / page.width(), double(areaHeight) / page.height());
    const QSize picture(std::max(1, roundToInt(page.width() * g.scale)),
                        std::max(1, roundToInt(page.height() * g.scale)));

    // Centred across; picture and caption together centred top to bottom.
    const int left = g.cell.left() + (m_size - picture.width()) / 2;
    // Continuing the example, the picture starts (160 - 73) / 2 = 43 pixels in from the left and
    // (160 - 104 - 26) / 2 = 15 pixels down from the top of the cell.
    const int top = g.cell.top() + (m_size - picture.height() - captionHeight) / 2;
    g.image = QRect(QPoint(left, top), picture);
    // The frame is one pixel wider than the picture on every side. paintCell fills the frame
    // first, then paints the picture over it, so only that one-pixel ring shows.
    g.imageBorder = g.image.adjusted(-1, -1, 1, 1);
    const int margin = scaled(kSelectionMargin);
    g.selection = g.image.adjusted(-margin, -margin, margin, margin);
    const int captionWidth = m_pageCaptionSize.width();
    g.caption = QRect(g.image.center().x() - captionWidth / 2, g.image.bottom() + 1 + scaled(kCaptionSpacing),
                      captionWidth, m_pageCaptionSize.height());
    return g;
}

int PageThumbnailView::pageAt(const QPoint& point) const {
    if (m_pages.empty() || m_size <= 0) return -1;
    const QPoint offset = contentOffset();
    const int x = point.x() - offset.x();
    // y is widened because the content can reach 2e9 pixels tall.
    const qint64 y = qint64(point.y()) - offset.y();
    const int columns = columnCount();
    if (x < 0 || x >= columns * m_size || y < 0) return -1;
    // Points left or right of the columns, above the content, or past the last page of the final
    // row give -1. For example, with 3 columns of 160, the content point (350, 170) is row 1,
    // column 2, which is index 5.
    const qint64 index = (y / m_size) * columns + x / m_size;
    return index < pageCount() ? int(index) : -1;
}

void PageThumbnailView::ensurePageVisible(int index) {
    if (index < 0 || index >= pageCount()) return;
    // Only vertical scrolling is adjusted, and only by the least amount. A row taller than the
    // view is aligned by its bottom edge when it lies below the view.
    const int top = index / columnCount() * m_size;
    const int bottom = top + m_size;
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height());
}

void PageThumbnailView::setThumbnailSize(int size) {
    size = std::clamp(size, int(kMinSize), int(kMaxSize));
    if (size == m_size) return;
    // The cell that is current stays in view: keep its place in the viewport where possible.
    const int anchor = m_focusedPageIndex >= 0 ? m_focusedPageIndex : std::max(0, m_firstVisible);
    const int anchorOffset = anchor / columnCount() * m_size - verticalScrollBar()->value();
    m_size = size;
    recalculateLayout();
    if (!m_pages.empty()) {
        // The column count is read again after the size changes. For example, anchor 7 in 3
        // columns at 160 with scroll 300 sits 20 pixels in. At 210 with 2 columns it is in row 3,
        // so the scroll becomes 630 - 20 = 610.
        verticalScrollBar()->setValue(anchor / columnCount() * m_size - anchorOffset);
        ensurePageVisible(anchor);
    }
    // Pictures are stretched from the old bitmaps until the size has settled.
    if (m_document && !m_pages.empty()) {
        // While the queue is stopped, updateRenderWindow only records the visible range. paintCell
        // stretches whatever bitmaps are cached until renderDelayElapsed fires.
        m_renderQueue.stop();
        m_renderContentTimer.start();
    }
    viewport()->update();
    emit thumbnailSizeChanged(m_size);
}

void PageThumbnailView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width can change the column count, and with it the row count and the scroll ranges.
    recalculateLayout();
    updateRenderWindow();
    viewport()->update();
}

// dx and dy are unused. Cell positions are read from the scroll bars at paint time, so the whole
// viewport is repainted instead of shifting pixels.
void PageThumbnailView::scrollContentsBy(int, int) {
    viewport()->update();
    updateRenderWindow();
}

void PageThumbnailView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // Hidden thumbnails do not follow the page view; catch up when they show again.
    syncWithViewer();
    // Forced, because a call made while hidden stored the range, and an unforced call with the
    // same range would return early.
    updateRenderWindow(true);
}

void PageThumbnailView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // A new font changes the caption height, and so each picture's scale. The window is resent so
    // the queue draws at the new scales.
    if (event->type() == QEvent::FontChange) {
        updateCaptionSize();
        updateRenderWindow(true);
        viewport()->update();
    }
}

// ---------------------------------------------------------------------------------------------
// Selection and the page view

std::vector<int> PageThumbnailView::selectedPageNumbers() const {
    std::vector<int> numbers;
    numbers.reserve(m_selectedPages.size());
    // Indexes become 1-based numbers, already in ascending order because the set is sorted.
    for (int index : m_selectedPages)
        numbers.push_back(index + 1);
    return numbers;
}

void PageThumbnailView::setSelection(std::set<int> pages) {
    // An unchanged selection emits nothing, so listeners only hear real changes.
    if (pages == m_selectedPages) return;
    m_selectedPages = std::move(pages);
    viewport()->update();
    emit selectionChanged();
}

void PageThumbnailView::selectAll() {
    std::set<int> all;
    for (int i = 0; i < pageCount(); ++i)
        all.insert(all.end(), i);
    setSelection(std::move(all));
}

void PageThumbnailView::clearSelection() {
    setSelection({});
}

void PageThumbnailView::goToPageInViewer(int index) {
    // Acts only when the host shows this same document.
    if (!m_host || !m_host->isDocumentLoaded() || m_host->document() != m_document) return;
    // With the lock held, a currentPageChanged that the host emits during this call returns from
    // onViewerPageChanged at once. This keeps the user's multiple selection from collapsing to one
    // page.
    ++m_syncLockCount;
    m_host->setCurrentPageIndex(index);
    --m_syncLockCount;
}

void PageThumbnailView::onViewerPageChanged(int index) {
    // Calls skipped while hidden or while the host scrolls are made up later by syncWithViewer,
    // from showEvent or scrollingFinished.
    if (m_syncLockCount > 0 || index < 0 || index >= pageCount()) return;
    if (!isVisible() || (m_host && m_host->isScrolling())) return;
    // setSelection emits selectionChanged. The lock makes any nested call of this method from a
    // handler return at once.
    ++m_syncLockCount;
    m_focusedPageIndex = index;
    m_lastClickedPageIndex = index;
    setSelection({index});
    ensurePageVisible(index);
    viewport()->update();
    --m_syncLockCount;
}

void PageThumbnailView::syncWithViewer() {
    // Nothing happens when the focus already matches the host's current page, so the selection the
    // user made stays.
    if (m_host && m_host->isDocumentLoaded() && m_host->document() == m_document &&
        m_host->currentPageIndex() != m_focusedPageIndex)
        onViewerPageChanged(m_host->currentPageIndex());
}

// Moves the focus to a page; with extend the selection becomes the range from the last clicked
// page to it, else the page alone. The page view follows.
void PageThumbnailView::focusPage(int index, bool extend) {
    if (m_pages.empty()) return;
    // Clamping makes keys past either end stop at the first or last page. For example, Up from
    // index 1 with 3 columns asks for -2 and lands on 0.
    index = std::clamp(index, 0, pageCount() - 1);
    m_focusedPageIndex = index;
    if (extend) {
        // The anchor is left unchanged in the extend branch, so repeated Shift+arrows grow and
        // shrink the range from the same page.
        const int anchor = m_lastClickedPageIndex >= 0 ? m_lastClickedPageIndex : index;
        std::set<int> range;
        for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i)
            range.insert(range.end(), i);
        setSelection(std::move(range));
    } else {
        m_lastClickedPageIndex = index;
        setSelection({index});
    }
    ensurePageVisible(index);
    viewport()->update();
    goToPageInViewer(index);
}

void PageThumbnailView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const Qt::MouseButton button = event->button();
    // Other buttons go to the base class and do not take part in selection.
    if (button != Qt::LeftButton && button != Qt::RightButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    event->accept();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const int index = pageAt(event->position().toPoint());
    if (index < 0) {
        // A click outside every cell clears the selection, unless Shift is held.
        if (!(mods & Qt::ShiftModifier)) clearSelection();
        return;
    }
    if (button == Qt::RightButton) {
        // The popup acts on the selection: a page outside it becomes the selection.
        if (!isPageSelected(index)) focusPage(index, false);
        return;
    }
    if (mods & Qt::ShiftModifier) {
        // Shift selects the range from the anchor to the clicked page. With Ctrl also held, the
        // range is added to the existing selection. The anchor itself stays where it was.
        std::set<int> selection = (mods & Qt::ControlModifier) ? m_selectedPages : std::set<int>{};
        const int anchor = m_lastClickedPageIndex >= 0 ? m_lastClickedPageIndex : index;
        for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i)
            selection.insert(i);
        m_focusedPageIndex = index;
        setSelection(std::move(selection));
    } else if (mods & Qt::ControlModifier) {
        std::set<int> selection = m_selectedPages;
        // erase returns 0 when the page was absent, so Ctrl-click toggles: {2, 3} becomes {2}
        // after clicking 3, and {2, 5} after clicking 5. Even a page toggled off becomes the
        // focus, and the page view goes to it.
        if (!selection.erase(index)) selection.insert(index);
        m_focusedPageIndex = index;
        m_lastClickedPageIndex = index;
        setSelection(std::move(selection));
    } else {
        m_focusedPageIndex = index;
        m_lastClickedPageIndex = index;
        setSelection({index});
    }
    ensurePageVisible(index);
    viewport()->update();
    goToPageInViewer(index);
}

void PageThumbnailView::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is dropped so keypad arrows and Ctrl+A match the plain keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const int focused = m_focusedPageIndex >= 0 ? m_focusedPageIndex : 0;
    const int columns = columnCount();
    // Whole rows that fit in the view, times the column count. For example, a 500-pixel view at
    // size 160 with 3 columns gives 3 * 3 = 9 pages.
    const int perPage = std::max(1, viewport()->height() / std::max(1, m_size)) * columns;
    switch (event->key()) {
    case Qt::Key_Escape:
        clearSelection();
        event->accept();
        return;
    case Qt::Key_A:
        // Only Control exactly; Ctrl+Shift+A falls through to the base class.
        if (mods == Qt::ControlModifier) {
            selectAll();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        // Up is the cell above (the page before when there is one column).
        focusPage(focused - (event->key() == Qt::Key_Up ? columns : 1), shift);
        event->accept();
        return;
    case Qt::Key_Down:
    case Qt::Key_Right:
        focusPage(focused + (event->key() == Qt::Key_Down ? columns : 1), shift);
        event->accept();
        return;
    case Qt::Key_PageUp:
        focusPage(focused - perPage, shift);
        event->accept();
        return;
    case Qt::Key_PageDown:
        focusPage(focused + perPage, shift);
        event->accept();
        return;
    case Qt::Key_Home:
        focusPage(0, shift);
        event->accept();
        return;
    case Qt::Key_End:
        focusPage(pageCount() - 1, shift);
        event->accept();
        return;
    // Keys the page view would act on mean nothing here.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        // Only keypad plus and minus are swallowed. The main-keyboard keys pass on to the base
        // class.
        if (event->modifiers() & Qt::KeypadModifier) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PageThumbnailView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // A plain wheel scroll also drops any half-finished Ctrl step.
        m_wheelAccumulator = 0;
        QAbstractScrollArea::wheelEvent(event);
        event->accept(); // at either end the page view behind must not scroll instead
        return;
    }
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    // One size step per wheel notch (120 units); fine-grained wheels add up to one.
    if ((m_wheelAccumulator > 0) != (delta > 0)) m_wheelAccumulator = 0;
    m_wheelAccumulator += delta;
    while (m_wheelAccumulator >= 120) {
        m_wheelAccumulator -= 120;
        enlargePageThumbnails();
    }
    while (m_wheelAccumulator <= -120) {
        m_wheelAccumulator += 120;
        reducePageThumbnails();
    }
}

std::unique_ptr<QMenu> PageThumbnailView::createPopupMenu() {
    // The menu is parented to this view and also owned by the returned pointer.
    auto menu = std::make_unique<QMenu>(this);
    // Rotating and printing need both a host and a document. Both are greyed out while nothing is
    // selected, and printing appears only when the host can print.
    if (m_host && m_document) {
        QAction* rotate = menu->addAction(QStringLiteral("旋转页面..."), this, [this] {
            // The selection is kept over the dialog; its first page becomes the current one.
            const std::vector<int> numbers = selectedPageNumbers();
            const std::set<int> selection = m_selectedPages;
            m_host->rotatePages(numbers);
            m_selectedPages = selection;
            if (!numbers.empty()) m_host->setCurrentPageIndex(numbers.front() - 1);
            viewport()->update();
        });
        rotate->setObjectName(QStringLiteral("rotatePages"));
        rotate->setEnabled(!m_selectedPages.empty());
        if (m_host->canPrint()) {
            QAction* print = menu->addAction(QStringLiteral("打印页数(s)"), this,
                                             [this] { m_host->printPages(selectedPageNumbers()); });
            print->setObjectName(QStringLiteral("printPages"));
            print->setEnabled(!m_selectedPages.empty());
        }
    }
    QAction* enlarge =
        menu->addAction(QStringLiteral("放大页面缩略图"), this, &PageThumbnailView::enlargePageThumbnails);
    enlarge->setObjectName(QStringLiteral("enlargePageThumbnails"));
    // At kMaxSize or kMinSize the matching size entry is greyed out.
    enlarge->setEnabled(canEnlarge());
    QAction* reduce =
        menu->addAction(QStringLiteral("减少页面缩略图"), this, &PageThumbnailView::reducePageThumbnails);
    reduce->setObjectName(QStringLiteral("reducePageThumbnails"));
    reduce->setEnabled(canReduce());
    return menu;
}

void PageThumbnailView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // The keyboard menu key behaves like a right click on the focused page: if that page is
    // outside the selection, it becomes the selection alone.
    if (event->reason() == QContextMenuEvent::Keyboard && m_focusedPageIndex >= 0 &&
        !isPageSelected(m_focusedPageIndex))
        focusPage(m_focusedPageIndex, false);
    std::unique_ptr<QMenu> menu = createPopupMenu();
    // exec blocks until the menu closes. The menu is then destroyed when the pointer goes out of
    // scope.
    menu->exec(event->globalPos());
}

// ---------------------------------------------------------------------------------------------
// Renderer: the cells in view and one before and after, at the picture's scale

void PageThumbnailView::resetRenderer() {
    m_renderContentTimer.stop();
    m_renderQueue.reset();
    // A visible range of -1 makes the next updateRenderWindow always send a window.
    m_firstVisible = m_lastVisible = -1;
}

void PageThumbnailView::renderDelayElapsed() {
    // Resumed after the size has settled. The forced window asks for pictures at the new scales.
    m_renderQueue.resume();
    updateRenderWindow(true);
    viewport()->update();
}

void PageThumbnailView::updateRenderWindow(bool force) {
    if (!m_document || m_pages.empty() || m_destroying) return;
    // Rows of cells from the top of the content, `columns` pages a row.
    const int columns = columnCount();
    const int top = verticalScrollBar()->value();
    // Whole rows from the scroll position. For example, scroll 330, size 160, 3 columns and a
    // 500-pixel view give first 2 * 3 = 6 and last ((330 + 499) / 160 + 1) * 3 - 1 = 17.
    const int firstVisible = std::clamp(top / m_size * columns, 0, pageCount() - 1);
    const int last = std::clamp(((top + std::max(1, viewport()->height()) - 1) / m_size + 1) * columns - 1,
                                firstVisible, pageCount() - 1);
    if (m_renderQueue.isStopped() || !isVisible()) {
        m_firstVisible = firstVisible;
        m_lastVisible = last;
        return; // hidden, or stretched pictures until the size has settled
    }
    // An unchanged range sends nothing. Forced calls resend it when the scales may have changed.
    if (!force && firstVisible == m_firstVisible && last == m_lastVisible) return;
    m_firstVisible = firstVisible;
    m_lastVisible = last;

    std::map<int, float> window;
    // One extra row on each side, clamped to the document. With the example above that is pages 3
    // to 20. Each page carries its own picture scale so the queue renders at the size painted.
    const int start = std::max(0, firstVisible - columns);
    const int end = std::min(pageCount() - 1, last + columns);
    for (int i = start; i <= end; ++i)
        window[i] = float(cellGeometry(i).scale);
    m_renderQueue.setWindow(window, firstVisible, last, false);
}

double PageThumbnailView::renderPixelRatio() const {
    // Bitmaps are rendered in device pixels, so pictures stay sharp on high-density screens.
    return devicePixelRatioF();
}

int PageThumbnailView::renderRotation() const {
    // The page view's angle is negated and folded into 0..359, so 90 degrees gives 270 and -90
    // gives 90.
    return ((-rotationDegrees(m_rotation)) % 360 + 360) % 360;
}

void PageThumbnailView::renderedPageChanged(int pageIndex, bool) {
    // Only the cell of the finished page is repainted. An index out of range gives an empty
    // rectangle, and so no repaint.
    viewport()->update(cellGeometry(pageIndex).cell);
}

bool PageThumbnailView::mayPackPage(int pageIndex) const {
    // The page view may be drawing the page it shows: leave that one to it.
    const bool shownInViewer = m_host && m_host->document() == m_document &&
                               pageIndex >= m_host->firstVisiblePage() - 1 &&
                               pageIndex <= m_host->lastVisiblePage() + 1;
    return !shownInViewer;
}

// ---------------------------------------------------------------------------------------------
// Painting

void PageThumbnailView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // The background is always filled first, because the viewport is marked as painting opaquely.
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    if (m_pages.empty()) return;
    const int columns = columnCount();
    // Only the rows the exposed rect touches are walked. The intersection test below then skips
    // cells outside it.
    const int first = std::max(0, (verticalScrollBar()->value() + event->rect().top()) / m_size * columns);
    const int last =
        std::min(pageCount() - 1,
                 ((verticalScrollBar()->value() + event->rect().bottom()) / m_size + 1) * columns - 1);
    for (int i = first; i <= last; ++i) {
        const CellGeometry geometry = cellGeometry(i);
        if (geometry.cell.intersects(event->rect())) paintCell(painter, i, geometry);
    }
}

void PageThumbnailView::paintCell(QPainter& painter, int index, const CellGeometry& g) {
    const QPalette& colors = palette();
    // Painted in order: the selection fill, the dotted focus frame, the picture's frame, a white
    // page, the picture, then the number. Each layer goes over the one before.
    if (isPageSelected(index)) {
        QColor selection = colors.color(QPalette::Highlight);
        selection.setAlpha(kSelectionAlpha);
        painter.fillRect(g.selection, selection);
    }
    if (index == m_focusedPageIndex) {
        QPen pen(colors.color(QPalette::WindowText), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(g.selection.adjusted(0, 0, -1, -1));
    }
    painter.fillRect(g.imageBorder, colors.color(QPalette::Mid));
    painter.fillRect(g.image, Qt::white);

    // The cached bitmap is stretched into the picture rect, so an old-size bitmap still fills it
    // while the size is changing.
    const auto* item = cache().find(index);
    if (item && !item->bitmap.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(g.image), item->bitmap);
    } else {
        // With no bitmap yet, handlers of the signal may paint a placeholder and set done.
        // Otherwise the cache's second-level bitmap is drawn, if it has one.
        PreRenderPageInfo info;
        info.bounds = g.image;
        info.pageIndex = index;
        info.scale = g.scale;
        info.thumbnail = cache().secondLevelBitmap(index);
        bool done = false;
        // save and restore stop a handler's pen, brush or transform changes from leaking into the
        // rest of the cell.
        painter.save();
        emit customDrawPreRenderPageThumbnail(&painter, info, &done);
        painter.restore();
        if (!done && !info.thumbnail.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRectF(g.image), info.thumbnail);
        }
    }

    painter.setPen(colors.color(QPalette::WindowText));
    painter.setFont(font());
    // TextDontClip lets a number wider than the measured caption still show in full.
    painter.drawText(g.caption, Qt::AlignCenter | Qt::TextDontClip, QString::number(index + 1));
}

} // namespace viewer
