// The page view's navigation: running links and bookmarks, showing a destination, links under
// the mouse and on the keyboard, and the history of views.
#include "viewer/pageview/PdfViewer.h"

#include "viewer/pageview/ExternalUrl.h"
#include "viewer/pageview/ViewerInteractivityController.h"

#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <cmath>

namespace viewer {

namespace {

constexpr double kPixelsPerUnit = 96.0 / 72.0; // the view's logical resolution over PDF units

// Runs `body` with `counter` raised; lowered again even when body throws.
template <class Body> void withCount(int& counter, Body&& body) {
    ++counter;
    struct Lower {
        int& c;
        ~Lower() { --c; }
    } lower{counter};
    body();
}

struct HistoryLock {
    explicit HistoryLock(ViewStateHistory& h) : history(h) { history.lock(); }
    ~HistoryLock() { history.unlock(); }
    ViewStateHistory& history;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Operations

void PdfViewer::executeOperation(const InteractiveOperationPtr& operation) {
    // Our own reference: a handler may run an event loop (the question before an address is
    // opened) in which the document, and the link list holding the operation, can go away.
    const InteractiveOperationPtr running = operation;
    if (!running || !isDocumentLoaded()) return;
    QString message;
    try {
        ViewerInteractivityController controller(*this);
        running->execute(controller);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        // What the link does failed (a dialog, the desktop, a document error): the user is told.
        message = QString::fromUtf8(error.what());
    }
    setFocusedLink({});
    if (!message.isEmpty()) emit errorOccurred(message);
}

void PdfViewer::openUri(const QString& address) {
    if (address.isEmpty()) return;
    bool handled = false;
    emit hyperlinkClick(address, &handled);
    if (!handled) openExternalAddress(m_desktop, address);
}

PageGeometry PdfViewer::pageGeometry(int index) const {
    if (!m_document || index < 0 || index >= pageCount()) return {};
    return m_document->pageGeometry(index, rotationDegrees(m_rotation),
                                    m_zoomFactor / 100.0 * kPixelsPerUnit);
}

QRect PdfViewer::contentRectOfView(int pageIndex, const QRectF& pageRect) const {
    const QRectF inPage = pageGeometry(pageIndex).toView(pageRect);
    return inPage.translated(QPointF(m_pages[size_t(pageIndex)].bounds.topLeft())).toAlignedRect();
}

void PdfViewer::showDocumentPosition(const ViewTarget& target) {
    if (!isDocumentLoaded() || !target.isValid() || target.pageIndex < 0 || target.pageIndex >= pageCount())
        return;
    const int page = target.pageIndex;
    {
        HistoryLock locked(m_history);
        withCount(m_updateCount, [&] {
            if (ViewTarget::isSet(target.zoom) && target.zoom != 0 && std::isfinite(target.zoom)) {
                // The percentage with its fraction cut off; the tolerance keeps a zoom stored as
                // a 32-bit float (0.29 is 0.2899999...) from losing a whole percent.
                const double percent = std::trunc(double(target.zoom) * 100.0 + 1e-4);
                setZoomFactor(int(std::clamp(percent, double(INT_MIN / 2), double(INT_MAX / 2))));
            }
        });
        // The rectangle is placed at the zoom just set, so the point ends up where it should.
        const bool point = target.mode == ViewTarget::Mode::XYZ && ViewTarget::isSet(target.x) &&
                           ViewTarget::isSet(target.y) && std::isfinite(target.x) && std::isfinite(target.y);
        if (point) // one unit with its top-left corner at the point
            scrollToRect(
                contentRectOfView(page, QRectF(QPointF(target.x, double(target.y) - 1), QSizeF(1, 1))));
        else // the whole page: its crop box, as the page is laid out
            scrollToRect(m_pages[size_t(page)].bounds);
    }
    // A jump, unlike a run of scroll steps, never merges with the state before it: going back
    // must return to where the link or bookmark was activated.
    recordViewState(ViewStateChangeType::Scrolling, false);
}

void PdfViewer::scrollToRect(const QRect& rect) {
    for (int i = 0; i < pageCount(); ++i) {
        if (m_pages[size_t(i)].bounds.intersects(rect)) {
            setSelPageIndex(i);
            break;
        }
    }
    // The visible part of the document in content coordinates.
    const QPoint origin = -contentOffset();
    const QRect visible(origin, viewport()->size());
    auto offsetFor = [](int s, int e, int vs, int ve) {
        if (s < ve) return s - vs; // the start goes to the start, even when already visible
        if (e <= ve) return 0;
        return std::max(e - ve, s - vs);
    };
    const int dx =
        offsetFor(rect.left(), rect.left() + rect.width(), visible.left(), visible.left() + visible.width());
    const int dy =
        offsetFor(rect.top(), rect.top() + rect.height(), visible.top(), visible.top() + visible.height());
    withCount(m_resyncLockCount, [&] {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
        verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
    });
    updateRenderWindow();
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Links

void PdfViewer::clearLinks() {
    closeNotePopup();
    m_notes.clear();
    m_pressedNote = {};
    m_links.clear();
    m_widgets.clear();
    m_pageAttachments.clear();
    m_focusedLink = {};
    m_pressedLink = {};
}

const std::vector<PageLink>& PdfViewer::pageLinks(int index) {
    static const std::vector<PageLink> kNone;
    if (!m_document || index < 0 || index >= pageCount()) return kNone;
    auto it = m_links.find(index);
    if (it == m_links.end()) {
        // A page whose links cannot be read has none.
        it = m_links.emplace(index, m_document->pageLinks(index)).first;
    }
    return it->second;
}

QRectF PdfViewer::linkRect(const LinkRef& link) {
    if (!link.isValid()) return {};
    const QRectF rect = focusItemRect(link.page, link.index); // a link, or a widget after the links
    if (rect.isNull()) return {};
    return pageGeometry(link.page).toView(rect).translated(pageBounds(link.page).topLeft());
}

PdfViewer::LinkRef PdfViewer::linkAt(const QPoint& viewportPoint) {
    const int page = pageAtViewportPoint(viewportPoint);
    if (page < 0) return {};
    const auto& links = pageLinks(page);
    if (links.empty()) return {};
    const PageGeometry geometry = pageGeometry(page);
    const QPointF inPage = QPointF(viewportPoint - pageBounds(page).topLeft()) + QPointF(0.5, 0.5);
    // Later annotations are drawn over earlier ones (ISO 32000-1 §12.5.2), so the last one wins.
    for (int i = int(links.size()) - 1; i >= 0; --i)
        if (geometry.toView(links[size_t(i)].rect).contains(inPage)) return {page, i};
    return {};
}

void PdfViewer::setFocusedLink(const LinkRef& link) {
    if (link == m_focusedLink) return;
    m_focusedLink = link;
    viewport()->update();
}

bool PdfViewer::focusNextLink(bool forward) {
    if (!isDocumentLoaded()) return false;
    constexpr int kLast = INT_MAX; // "the last link of the page"
    int page = currentPageIndex();
    int index = forward ? 0 : kLast;
    if (m_focusedLink.isValid()) {
        page = m_focusedLink.page;
        index = m_focusedLink.index + (forward ? 1 : -1);
    }
    while (page >= 0 && page < pageCount()) {
        const int count = focusItemCount(page);
        if (index == kLast) index = count - 1;
        if (index >= 0 && index < count) {
            const LinkRef link{page, index};
            setFocusedLink(link);
            // Brought into view only when not already wholly visible.
            const QRect rect = contentRectOfView(page, focusItemRect(page, index));
            const QRect visible(-contentOffset(), viewport()->size());
            if (!visible.contains(rect)) {
                scrollToRect(rect);
                recordViewState(ViewStateChangeType::Selecting);
            }
            return true;
        }
        page += forward ? 1 : -1;
        index = forward ? 0 : kLast;
    }
    setFocusedLink({});
    return false;
}

void PdfViewer::updateLinkCursor(const QPoint& viewportPoint) {
    if (m_handDragging) return;
    if (!m_handTool && updateWidgetCursor(viewportPoint)) return;
    if (linkAt(viewportPoint).isValid())
        viewport()->setCursor(Qt::PointingHandCursor);
    else if (m_handTool)
        viewport()->setCursor(Qt::OpenHandCursor);
    else
        viewport()->unsetCursor();
}

bool PdfViewer::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab walk the links of the pages before the focus leaves the view.
    if (hasFocus() && focusNextLink(next)) return true;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

bool PdfViewer::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const LinkRef link = linkAt(help->pos());
        const QString hint = link.isValid() ? pageLinks(link.page)[size_t(link.index)].hint : QString();
        const LinkRef note = hint.isEmpty() ? noteAt(help->pos()) : LinkRef();
        if (note.isValid()) {
            const PageNote& shown = pageNotes(note.page)[size_t(note.index)];
            QToolTip::showText(help->globalPos(), noteHint(shown), viewport(),
                               pageGeometry(note.page)
                                   .toView(shown.rect)
                                   .translated(pageBounds(note.page).topLeft())
                                   .toAlignedRect());
        } else if (hint.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // The address comes from the document: shown as plain text, never as markup.
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("<p style='white-space:pre'>") + hint.toHtmlEscaped() +
                                   QStringLiteral("</p>"),
                               viewport(), linkRect(link).toAlignedRect());
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---------------------------------------------------------------------------------------------
// View history

ViewState PdfViewer::currentViewState(ViewStateChangeType kind) const {
    ViewState state;
    state.changeType = kind;
    state.timeStamp = m_history.now();
    state.currentPageIndex = currentPageIndex();
    state.scrollPosition = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    state.rotationAngle = rotationDegrees(m_rotation);
    state.zoomFactor = m_zoomFactor;
    state.zoomMode = int(m_zoomMode);
    return state;
}

void PdfViewer::recordViewState(ViewStateChangeType kind, bool mayMerge) {
    if (m_updateCount > 0 || m_isDocumentLoading || m_isDocumentClearing || !isDocumentLoaded()) return;
    if (m_zoomProcessCount > 0 && kind != ViewStateChangeType::Zooming) return;
    if (m_history.add(currentViewState(kind), mayMerge)) emit viewStateHistoryChanged();
}

void PdfViewer::clearViewStateHistory() {
    if (isDocumentLoaded())
        m_history.reset(currentViewState(ViewStateChangeType::None));
    else
        m_history.clear();
    emit viewStateHistoryChanged();
}

void PdfViewer::goToPrevView() {
    if (const ViewState* state = m_history.goToPrev()) applyViewState(*state);
}

void PdfViewer::goToNextView() {
    if (const ViewState* state = m_history.goToNext()) applyViewState(*state);
}

void PdfViewer::applyViewState(const ViewState& state) {
    const ViewState target = state;
    HistoryLock locked(m_history);
    withCount(m_updateCount, [&] {
        setRotationAngle(rotationFromDegrees(target.rotationAngle));
        setZoomFactor(target.zoomFactor);
        withCount(m_resyncLockCount, [&] {
            horizontalScrollBar()->setValue(target.scrollPosition.x());
            verticalScrollBar()->setValue(target.scrollPosition.y());
        });
        setSelPageIndex(std::clamp(target.currentPageIndex, 0, pageCount() - 1));
    });
    // After the update, so that an automatic mode computes its factor again.
    setZoomMode(ZoomMode(target.zoomMode));
    updateRenderWindow();
    viewport()->update();
    emit viewStateHistoryChanged();
}

} // namespace viewer
