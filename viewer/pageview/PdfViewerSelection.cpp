// Selecting text and images in the page view: dragging, double, triple and quadruple clicks, the
// keyboard caret with Shift, a rectangle dragged out beside the text, select all and copy.
#include "viewer/pageview/PdfViewer.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>

namespace viewer {

namespace {

constexpr double kClickTolerance = 3; // page units: a release this near the press is a click
// At 144 dpi one page unit (1/72 inch) is two pixels, the scale passed to PageGeometry in
// selectedBitmap.
constexpr double kBitmapDpi = 144;    // copied image regions
// A text selection over more pages than this is gathered on a worker thread: each page has to
// be recognised, which takes from a fraction of a millisecond to tens of milliseconds.
constexpr int kCopyOnWorkerPages = 8;

} // namespace

// Shared between the GUI thread and one worker: the GUI sets cancelled, the worker reads it in its
// progress callback, percent holds the last whole percentage posted, and the object's identity
// tells copyDone and the progress posts whether they still belong to the copy in m_copyRun.
struct PdfViewer::CopyRun {
    std::atomic<bool> cancelled{false};
    std::atomic<int> percent{0};
};

// Returns the page under a viewport point and the point in that page's user space; off every page
// it returns -1 and leaves user unchanged.
int PdfViewer::viewportToPage(const QPoint& point, QPointF& user) const {
    const int page = pageAtViewportPoint(point);
    if (page < 0) return -1;
    user = pageGeometry(page).toUser(QPointF(point - pageBounds(page).topLeft()));
    return page;
}

bool PdfViewer::canCopy() const {
    return isDocumentLoaded() && m_document->allowsContentExtraction();
}

QString PdfViewer::selectedText() const {
    if (!canCopy() || m_selectedText.empty()) return {};
    return m_document->textOfRanges(m_selectedText);
}

// The whole page is rendered, the selection's bounds are mapped into that picture with a
// PageGeometry built at the same dpi, and the result is clipped to the picture, so a selection
// reaching past the page edge copies only the part that was drawn.
QImage PdfViewer::selectedBitmap() const {
    if (!canCopy() || !m_selectedImage.isValid()) return {};
    const int page = m_selectedImage.pageIndex;
    RenderRequest request;
    request.pageIndex = page;
    request.dpi = kBitmapDpi;
    const QImage picture = m_document->renderPage(request);
    if (picture.isNull()) return {};
    // The rotation is brought into 0 to 359 before turning back: -90 becomes 270, and the copy is
    // rotated by -270.
    const int pageRotation = m_document->pageRotation(page);
    const PageGeometry geometry(m_document->pageCropBox(page), pageRotation, 0, kBitmapDpi / 72.0);
    const QRect region = geometry.toView(m_selectedImage.bounds).toAlignedRect().intersected(picture.rect());
    if (region.isEmpty()) return {};
    // Turned back to the page's own upright.
    return picture.copy(region).transformed(QTransform().rotate(-double(((pageRotation % 360) + 360) % 360)));
}

// Text wins over an image. The ranges are taken as ordered by page, so front and back span the
// selection: a span of kCopyOnWorkerPages or more, such as pages 3 to 11, goes to the worker and
// returns true at once, before the clipboard is filled; copyFinished tells the outcome later.
bool PdfViewer::copySelection() {
    if (!canCopy()) return false;
    if (!m_selectedText.empty() &&
        m_selectedText.back().pageIndex - m_selectedText.front().pageIndex >= kCopyOnWorkerPages) {
        copyTextInBackground(m_selectedText);
        return true;
    }
    if (!m_selectedText.empty()) {
        const QString text = selectedText();
        if (text.isEmpty()) return false;
        QApplication::clipboard()->setText(text);
        return true;
    }
    if (m_selectedImage.isValid()) {
        const QImage bitmap = selectedBitmap();
        if (bitmap.isNull()) return false;
        QApplication::clipboard()->setImage(bitmap);
        return true;
    }
    return false;
}

// The lambda holds its own shared pointers to the run and to the document, so both outlive this
// call and any later change of m_document; the QPointer lets the worker see that the viewer has
// gone.
void PdfViewer::copyTextInBackground(std::vector<TextRange> ranges) {
    stopCopy(); // the newer copy wins
    auto run = std::make_shared<CopyRun>();
    m_copyRun = run;
    std::shared_ptr<DocumentSource> source = m_document;
    QPointer<PdfViewer> self(this);
    emit copyProgress(0);
    m_copyPool.start([self, run, source, ranges = std::move(ranges)] {
        QString text;
        try {
            // The callback returns false to stop the gathering once the run is cancelled.
            text = source->textOfRanges(ranges, [self, run](int, double progress) {
                if (run->cancelled.load()) return false;
                // Only a change of the whole percentage is passed on to the GUI thread.
                const int percent = int(progress * 100);
                // Progress 0.503 and 0.509 both give 50, so only the first posts; each post
                // carries its run and is dropped on arrival if a stop or a newer copy has replaced
                // it.
                if (run->percent.exchange(percent) != percent && self)
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, run, percent] {
                            if (self && self->m_copyRun == run) emit self->copyProgress(percent);
                        },
                        Qt::QueuedConnection);
                return true;
            });
        } catch (...) {
            text.clear(); // nothing copied
        }
        // A cancelled run posts nothing, since its stop has already been handled; otherwise the
        // text, empty after an exception, goes to copyDone on the GUI thread.
        if (run->cancelled.load() || !self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, run, text] {
                if (self) self->copyDone(run, text);
            },
            Qt::QueuedConnection);
    });
}

void PdfViewer::copyDone(const std::shared_ptr<CopyRun>& run, const QString& text) {
    if (m_copyRun != run) return; // stopped, or replaced by a newer copy
    m_copyRun.reset();
    // An empty result leaves the clipboard as it was and is reported as copyFinished(false).
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
    emit copyProgress(100);
    emit copyFinished(!text.isEmpty());
}

// Cancels without waiting: the worker keeps running until its next progress check, and any result
// it still posts is thrown away because its run is no longer current.
void PdfViewer::stopCopy() {
    if (!m_copyRun) return;
    m_copyRun->cancelled = true;
    m_copyRun.reset();
    emit copyFinished(false);
}

// Unlike stopCopy this blocks until the pool is idle, and it emits nothing while m_destroying is
// set.
void PdfViewer::cancelCopy() {
    const bool running = m_copyRun != nullptr;
    if (running) m_copyRun->cancelled = true;
    m_copyRun.reset();
    if (running && !m_destroying) emit copyFinished(false);
    // The worker holds the document; it stops at its next page and is waited for here, so the
    // document is never released on the worker thread.
    m_copyPool.waitForDone();
}

// Drops the selection, caret, anchor and drag state without repainting or signalling;
// clearSelection adds both.
void PdfViewer::resetSelection() {
    m_selectedText.clear();
    m_selectedImage = {};
    m_selectionBoxes.clear();
    m_caret = m_anchor = {};
    m_textDragging = m_imageDragging = m_bandDragging = false;
    m_pressPage = -1;
}

void PdfViewer::clearSelection() {
    // A bare caret counts, so clearing one still emits selectionChanged.
    const bool had = hasSelection() || m_caret.isValid();
    resetSelection();
    viewport()->update();
    if (had) emit selectionChanged();
}

// Setting the same ranges while no image is selected does nothing. The cached boxes are dropped
// because they derive from m_selectedText; caret and anchor are left to the caller.
void PdfViewer::setTextSelection(std::vector<TextRange> ranges) {
    if (ranges == m_selectedText && !m_selectedImage.isValid()) return;
    m_selectedText = std::move(ranges);
    m_selectedImage = {};
    m_selectionBoxes.clear();
    viewport()->update();
    emit selectionChanged();
}

void PdfViewer::setImageSelection(const ImageSelection& selection) {
    if (selection == m_selectedImage && m_selectedText.empty()) return;
    m_selectedText.clear();
    m_selectionBoxes.clear();
    m_selectedImage = selection;
    viewport()->update();
    emit selectionChanged();
}

// One invalid range, or one on a page past the last, rejects the whole list and keeps the old
// selection; the anchor is left as it was.
void PdfViewer::selectText(const std::vector<TextRange>& ranges, bool makeVisible) {
    if (!isDocumentLoaded()) return;
    for (const TextRange& range : ranges)
        if (!range.isValid() || range.pageIndex >= pageCount()) return;
    setTextSelection(ranges);
    if (!ranges.empty()) m_caret = ranges.back().end;
    if (makeVisible) makeSelectionVisible();
}

// Text inside the rectangle wins. Only when there is none does the first page with an image
// meeting the rectangle select that image whole, each page's images searched from the list's end;
// with neither, the selection is cleared.
void PdfViewer::selectRect(const QRect& viewportRect, bool makeVisible) {
    if (!isDocumentLoaded()) return;
    const QRect area = viewportRect.normalized();
    // The rectangle's part on each page it meets, in user space.
    std::vector<std::pair<int, QRectF>> parts;
    for (int page = 0; page < pageCount(); ++page) {
        const QRect bounds = pageBounds(page);
        const QRect common = bounds.intersected(area);
        if (common.isEmpty()) continue;
        const PageGeometry geometry = pageGeometry(page);
        const QRectF view = QRectF(common).translated(-bounds.topLeft());
        // Pages turn by quarter turns only: two opposite corners give the whole rectangle.
        parts.emplace_back(
            page, QRectF(geometry.toUser(view.topLeft()), geometry.toUser(view.bottomRight())).normalized());
    }
    std::vector<TextRange> ranges;
    // Without selectable text the parts serve only the image search below.
    if (m_document->canSelectText())
        for (const auto& [page, user] : parts) {
            std::vector<TextRange> more = m_document->textRangesInRect(page, user);
            ranges.insert(ranges.end(), more.begin(), more.end());
        }
    if (!ranges.empty()) {
        m_anchor = ranges.front().start;
        m_caret = ranges.back().end;
        setTextSelection(std::move(ranges));
        if (makeVisible) makeSelectionVisible();
        return;
    }
    for (const auto& [page, user] : parts) {
        const std::vector<PageImage> images = m_document->pageImages(page);
        for (auto it = images.rbegin(); it != images.rend(); ++it)
            if (it->bounds.intersects(user)) {
                m_caret = m_anchor = {};
                setImageSelection({page, it->bounds, it->id});
                if (makeVisible) makeSelectionVisible();
                return;
            }
    }
    clearSelection();
}

// The band's ends are stored relative to the content (point minus contentOffset), so scrolling
// during a drag keeps the start fixed on the page; here they are turned back to viewport
// coordinates.
QRect PdfViewer::selectionBand() const {
    if (!m_bandDragging) return {};
    return QRect(m_bandStart, m_bandEnd).normalized().translated(contentOffset());
}

void PdfViewer::paintSelectionBand(QPainter& painter) {
    const QRect band = selectionBand();
    if (band.isEmpty()) return;
    const QColor highlight = palette().color(QPalette::Highlight);
    QColor fill = highlight;
    fill.setAlpha(40);
    painter.save();
    painter.fillRect(band, fill);
    painter.setPen(QPen(highlight, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    // One pixel smaller on the right and bottom so the 1-pixel pen stays inside the filled band.
    painter.drawRect(band.adjusted(0, 0, -1, -1));
    painter.restore();
}

void PdfViewer::startSelectionBand(const QPoint& point) {
    m_bandDragging = true;
    m_bandStart = m_bandEnd = point - contentOffset();
}

// Each page gets one whole-page range with no positions; the caret is not moved.
void PdfViewer::selectAll() {
    if (!isDocumentLoaded() || !m_document->canSelectText()) return;
    std::vector<TextRange> ranges;
    ranges.reserve(size_t(pageCount()));
    for (int page = 0; page < pageCount(); ++page) {
        TextRange range;
        range.pageIndex = page;
        range.wholePage = true;
        ranges.push_back(range);
    }
    setTextSelection(std::move(ranges));
}

// Boxes are computed once per page from every range on it and cached, empty results too;
// setTextSelection, setImageSelection and resetSelection empty the cache.
std::vector<QRectF> PdfViewer::selectionBoxes(int pageIndex) {
    auto cached = m_selectionBoxes.find(pageIndex);
    if (cached != m_selectionBoxes.end()) return cached->second;
    std::vector<QRectF> boxes;
    if (m_document)
        for (const TextRange& range : m_selectedText)
            if (range.pageIndex == pageIndex) {
                const std::vector<QRectF> more = m_document->textRangeBoxes(range);
                boxes.insert(boxes.end(), more.begin(), more.end());
            }
    m_selectionBoxes[pageIndex] = boxes;
    return boxes;
}

// Scrolls to the image, or to the first box on the selection's first page; a first page without
// boxes gives no scroll.
void PdfViewer::makeSelectionVisible() {
    if (m_selectedImage.isValid()) {
        scrollToRect(contentRectOfView(m_selectedImage.pageIndex, m_selectedImage.bounds));
        return;
    }
    if (m_selectedText.empty()) return;
    const int page = m_selectedText.front().pageIndex;
    const std::vector<QRectF> boxes = selectionBoxes(page);
    if (!boxes.empty()) scrollToRect(contentRectOfView(page, boxes.front()));
}

// Emits no selectionChanged; with makeVisible it scrolls only when the caret's box is not empty.
void PdfViewer::setCaret(const TextPosition& position, bool makeVisible) {
    m_caret = position;
    viewport()->update();
    if (!makeVisible || !position.isValid()) return;
    const QRectF box = m_document->caretBox(position);
    if (!box.isEmpty()) scrollToRect(contentRectOfView(position.pageIndex, box));
}

// The ranges from one caret place to another, in document order: the rest of the first page,
// every page between as a whole, the start of the last page.
std::vector<TextRange> PdfViewer::rangesBetween(const TextPosition& a, const TextPosition& b) {
    // Equal or invalid ends give no ranges, and the ends may come in either order. Example: a on
    // page 2 and b on page 5 give page 2 from a to its text end, pages 3 and 4 whole, and page 5
    // from its text start to b.
    std::vector<TextRange> ranges;
    if (!a.isValid() || !b.isValid() || a == b) return ranges;
    const TextPosition& from = std::min(a, b);
    const TextPosition& to = std::max(a, b);
    if (from.pageIndex == to.pageIndex) {
        ranges.push_back({from.pageIndex, from, to, false});
        return ranges;
    }
    ranges.push_back({from.pageIndex, from, m_document->pageTextEnd(from.pageIndex), false});
    for (int page = from.pageIndex + 1; page < to.pageIndex; ++page)
        ranges.push_back({page, {}, {}, true});
    ranges.push_back({to.pageIndex, m_document->pageTextStart(to.pageIndex), to, false});
    return ranges;
}

bool PdfViewer::selectionPress(QMouseEvent* event, int clickCount) {
    // Without selectable text no press is taken here, not even for images or a rectangle.
    if (!isDocumentLoaded() || !m_document->canSelectText()) return false;
    const QPoint point = event->position().toPoint();
    QPointF user;
    const int page = viewportToPage(point, user);
    if (event->button() != Qt::LeftButton) {
        // Another button keeps a selection it was pressed inside (the context menu copies it).
        bool inside = false;
        if (page >= 0) {
            for (const QRectF& box : selectionBoxes(page))
                inside = inside || box.contains(user);
            inside = inside || (m_selectedImage.pageIndex == page && m_selectedImage.bounds.contains(user));
        }
        if (!inside) clearSelection();
        return false;
    }
    if (page < 0 || (event->modifiers() & Qt::AltModifier)) {
        // Between the pages, or with Alt: a rectangle is dragged out.
        clearSelection();
        startSelectionBand(point);
        return true;
    }
    m_pressPage = page;
    m_pressUser = user;
    const TextPosition position = m_document->textPositionAt(page, user);
    // Two clicks select a word, three a line, four or more the page. The press is taken even when
    // no unit is found, and text dragging stays off so a drag after a multi-click keeps the
    // selection.
    if (position.isValid() && clickCount >= 2) {
        const TextUnit unit = clickCount == 2   ? TextUnit::Word
                              : clickCount == 3 ? TextUnit::Line
                                                : TextUnit::Page;
        const TextRange range = m_document->textUnitAt(position, unit);
        if (range.isValid()) {
            setTextSelection({range});
            m_caret = range.end;
            m_anchor = range.start;
        }
        m_textDragging = false;
        return true;
    }
    if (position.isValid()) {
        // With Shift and a caret the selection runs from the anchor to the press; when no text is
        // selected the caret becomes the anchor first.
        if ((event->modifiers() & Qt::ShiftModifier) && m_caret.isValid()) {
            if (m_selectedText.empty()) m_anchor = m_caret;
            setTextSelection(rangesBetween(m_anchor, position));
            setCaret(position, false);
        } else {
            if (hasSelection()) setTextSelection({});
            m_anchor = position;
            setCaret(position, false);
        }
        m_textDragging = true;
        return true;
    }
    // Not on text: an image under the point starts an image selection.
    m_caret = m_anchor = {};
    if (hasSelection()) setTextSelection({});
    const std::vector<PageImage> images = m_document->pageImages(page);
    // Images are searched from the list's end, and the first whose bounds hold the point is the
    // one pressed.
    for (auto it = images.rbegin(); it != images.rend(); ++it)
        if (it->bounds.contains(user)) {
            m_pressImage = *it;
            m_imageDragging = true;
            break;
        }
    // Beside the text and the images: a rectangle is dragged out.
    if (!m_imageDragging) startSelectionBand(point);
    return true;
}

void PdfViewer::selectionMove(const QPoint& point) {
    if (m_bandDragging) {
        m_bandEnd = point - contentOffset();
        viewport()->update();
        return;
    }
    if (!m_textDragging && !m_imageDragging) return;
    QPointF user;
    int page = viewportToPage(point, user);
    // An image drag stays on the press page and the pressed image: the rectangle from press to
    // pointer is clipped to that image, and one thinner than 0.001 units or wholly outside it
    // leaves the selection as it was.
    if (m_imageDragging) {
        if (page != m_pressPage) return;
        const QRectF drag = QRectF(m_pressUser, user).normalized();
        if (drag.width() < 0.001 || drag.height() < 0.001) return;
        const QRectF region = drag.intersected(m_pressImage.bounds);
        if (region.isEmpty()) return;
        setImageSelection({m_pressPage, region, m_pressImage.id});
        return;
    }
    if (page < 0) {
        // Between pages or beyond the last one: the nearest page's edge.
        const int count = pageCount();
        int nearest = -1;
        int best = INT_MAX;
        // Only pages from m_firstVisible to m_lastVisible, kept within the document, are searched;
        // the first at the least vertical distance wins, and it is shrunk by a pixel so the
        // clamped point lands on it.
        for (int i = std::max(0, m_firstVisible); i <= std::min(count - 1, std::max(m_lastVisible, 0)); ++i) {
            const QRect bounds = pageBounds(i);
            const int distance = point.y() < bounds.top()      ? bounds.top() - point.y()
                                 : point.y() > bounds.bottom() ? point.y() - bounds.bottom()
                                                               : 0;
            if (distance < best) best = distance, nearest = i;
        }
        if (nearest < 0) return;
        const QRect bounds = pageBounds(nearest).adjusted(1, 1, -1, -1);
        const QPoint clamped(std::clamp(point.x(), bounds.left(), std::max(bounds.left(), bounds.right())),
                             std::clamp(point.y(), bounds.top(), std::max(bounds.top(), bounds.bottom())));
        page = viewportToPage(clamped, user);
        if (page < 0) return;
    }
    // A pointer back on the exact press point leaves the selection alone, so a plain click selects
    // nothing.
    if (page == m_pressPage && std::abs(user.x() - m_pressUser.x()) < 1e-6 &&
        std::abs(user.y() - m_pressUser.y()) < 1e-6)
        return;
    TextPosition position = m_document->textPositionAt(page, user);
    // No text near the pointer: the text of a page after the anchor's is taken to its end, of
    // one before to its start; a page without text gives way to the nearest towards the anchor.
    if (!position.isValid() && page != m_anchor.pageIndex) {
        // Example: anchor on page 2, pointer on a textless spot of page 6: page 6's text end is
        // tried, then pages 5, 4 and 3, and the loop stops after the anchor's page 2.
        const bool after = page > m_anchor.pageIndex;
        for (int p = page; !position.isValid(); p += after ? -1 : 1) {
            position = after ? m_document->pageTextEnd(p) : m_document->pageTextStart(p);
            if (p == m_anchor.pageIndex) break;
        }
    }
    // With no position even on the anchor's page, or off text on the anchor's own page, the
    // selection stays.
    if (!position.isValid()) return;
    setTextSelection(rangesBetween(m_anchor, position));
    setCaret(position, false);
}

void PdfViewer::selectionRelease(const QPoint& point) {
    if (m_bandDragging) {
        m_bandEnd = point - contentOffset();
        const QRect band = selectionBand();
        m_bandDragging = false;
        viewport()->update();
        // A press and release at (almost) one place is a click: it only cleared the selection.
        if (std::max(band.width(), band.height()) >= QApplication::startDragDistance())
            selectRect(band, false);
    }
    // A release on the press page within kClickTolerance page units of the press selects the whole
    // pressed image, replacing any part dragged out.
    if (m_imageDragging) {
        QPointF user;
        const int page = viewportToPage(point, user);
        if (page == m_pressPage && std::abs(user.x() - m_pressUser.x()) <= kClickTolerance &&
            std::abs(user.y() - m_pressUser.y()) <= kClickTolerance)
            setImageSelection(
                {m_pressPage, m_pressImage.bounds, m_pressImage.id}); // a click: the whole image
    }
    // Every release ends text and image drags, whichever was running.
    m_textDragging = false;
    m_imageDragging = false;
    m_pressPage = -1;
}

bool PdfViewer::selectionKey(QKeyEvent* event) {
    if (!isDocumentLoaded()) return false;
    // Select all and copy are taken even without a caret, and copy takes the key even when nothing
    // is copied.
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    if (!m_caret.isValid()) return false;
    // Keypad arrows count as arrows; any modifier other than Shift and Control leaves the key to
    // others.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool control = mods & Qt::ControlModifier;
    if (mods & ~(Qt::ShiftModifier | Qt::ControlModifier)) return false;
    // The arrows follow the view rotation: each has an angle (back 0, down 90, forward 180,
    // up 270) to which the view's turn is added.
    int angle = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        angle = 0;
        break;
    case Qt::Key_Down:
        angle = 90;
        break;
    case Qt::Key_Right:
        angle = 180;
        break;
    case Qt::Key_Up:
        angle = 270;
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        break;
    default:
        return false;
    }
    CaretMove move;
    if (angle >= 0) {
        // Example: with the view at Plus90, Down gives (90 + 270) % 360 = 0, a move back by a
        // character, or by a word with Control. Control changes only the along-line moves; with
        // Home and End it picks the document's ends.
        const int turn = m_rotation == RotationAngle::Plus90    ? 270
                         : m_rotation == RotationAngle::Minus90 ? 90
                         : m_rotation == RotationAngle::Ra180   ? 180
                                                                : 0;
        const int actual = (angle + turn) % 360;
        move = actual == 0     ? (control ? CaretMove::WordPrev : CaretMove::CharBack)
               : actual == 90  ? CaretMove::LineDown
               : actual == 180 ? (control ? CaretMove::WordNext : CaretMove::CharForward)
                               : CaretMove::LineUp;
    } else {
        const bool home = event->key() == Qt::Key_Home;
        move = control ? (home ? CaretMove::DocumentStart : CaretMove::DocumentEnd)
                       : (home ? CaretMove::LineStart : CaretMove::LineEnd);
    }
    if (!shift) {
        if (!m_selectedText.empty() && (move == CaretMove::CharBack || move == CaretMove::CharForward ||
                                        move == CaretMove::LineUp || move == CaretMove::LineDown)) {
            // The caret first goes to the selection's start or end, which then goes.
            const bool toStart = move == CaretMove::CharBack || move == CaretMove::LineUp;
            TextPosition edge = toStart ? std::min(m_anchor, m_caret) : std::max(m_anchor, m_caret);
            setTextSelection({});
            // A line move goes one line from the selection's edge, while a character move stops at
            // the edge itself.
            if (move == CaretMove::LineUp || move == CaretMove::LineDown)
                edge = m_document->moveCaret(edge, move);
            setCaret(edge, true);
            return true;
        }
        // Word, Home and End moves, and any move with no text selected, start from the caret;
        // selectionChanged is emitted even when no selection was cleared.
        const TextPosition moved = m_document->moveCaret(m_caret, move);
        if (hasSelection()) setTextSelection({});
        setCaret(moved, true);
        emit selectionChanged();
        return true;
    }
    // With Shift the anchor stays where the selection began, or becomes the caret when no text is
    // selected; moving back onto the anchor gives no ranges and clears the text.
    if (m_selectedText.empty()) m_anchor = m_caret;
    const TextPosition moved = m_document->moveCaret(m_caret, move);
    setCaret(moved, true);
    setTextSelection(rangesBetween(m_anchor, moved));
    return true;
}

// rect is the page's rectangle in the viewport, and every box mapped from page units is shifted by
// its corner.
void PdfViewer::paintSelection(QPainter& painter, int index, const QRect& rect) {
    const bool image = m_selectedImage.pageIndex == index;
    // A page counts as text-selected when it lies between the first and last range's pages; its
    // boxes come from the cache.
    const bool text = !m_selectedText.empty() && m_selectedText.front().pageIndex <= index &&
                      m_selectedText.back().pageIndex >= index;
    // The caret shows only with focus and no text selected.
    const bool caret = m_caret.pageIndex == index && hasFocus() && m_selectedText.empty();
    if (!image && !text && !caret) return;
    const PageGeometry geometry = pageGeometry(index);
    const QColor highlight = palette().color(QPalette::Highlight);
    QColor fill = highlight;
    fill.setAlpha(80);
    painter.save();
    if (text) {
        painter.setPen(Qt::NoPen);
        for (const QRectF& box : selectionBoxes(index))
            painter.fillRect(geometry.toView(box).translated(rect.topLeft()), fill);
    }
    if (image) {
        const QRectF box = geometry.toView(m_selectedImage.bounds).translated(rect.topLeft());
        painter.fillRect(box, fill);
        painter.setPen(QPen(highlight, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    }
    if (caret) {
        const QRectF box = m_document->caretBox(m_caret);
        if (!box.isEmpty()) {
            const QRectF view = geometry.toView(box).translated(rect.topLeft());
            painter.setPen(QPen(palette().color(QPalette::Text), 1));
            // A box wider than tall is drawn as a line along its top, otherwise as a line down its
            // left side.
            if (view.width() > view.height())
                painter.drawLine(QPointF(view.left(), view.top()), QPointF(view.right(), view.top()));
            else
                painter.drawLine(QPointF(view.left(), view.top()), QPointF(view.left(), view.bottom()));
        }
    }
    painter.restore();
}

} // namespace viewer
