/*
 * Draws a print preview one sheet at a time. A child canvas forwards its paint and wheel events to
 * PrintPreview, which holds the job's pages, layout and shown sheet index. setJob and
 * setCurrentSheet clamp that index, update the counter and buttons, and schedule a repaint.
 * Painting asks the document where the sheet puts the page, fits the sheet into the canvas and
 * draws one page bitmap, rendered again only when page, rotation or resolution change.
 */
#include "viewer/printing/PrintPreview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace viewer {

// The surface the sheet is painted on; the wheel turns the sheets.
class PrintPreviewSheet : public QWidget {
public:
    explicit PrintPreviewSheet(PrintPreview* owner) : QWidget(owner), m_owner(owner) {
        setObjectName(QStringLiteral("previewSheet"));
        setMinimumSize(300, 380);
        // paintSheet fills the whole surface first, so Qt need not erase it beforehand.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override { m_owner->paintSheet(this); }
    void wheelEvent(QWheelEvent* event) override {
        // Only the vertical delta counts, and only its sign: downward (negative) moves one sheet
        // forward, upward one back; setCurrentSheet clamps at the ends.
        const int steps = event->angleDelta().y();
        if (steps != 0) m_owner->setCurrentSheet(m_owner->currentSheet() + (steps < 0 ? 1 : -1));
        event->accept();
    }

private:
    PrintPreview* m_owner;
};

PrintPreview::PrintPreview(std::shared_ptr<DocumentSource> document, QWidget* parent)
    : QWidget(parent), m_document(std::move(document)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_canvas = new PrintPreviewSheet(this);
    layout->addWidget(m_canvas, 1);
    auto* row = new QHBoxLayout;
    btnPrevSheet = new QToolButton(this);
    btnPrevSheet->setObjectName(QStringLiteral("btnPrevSheet"));
    btnPrevSheet->setArrowType(Qt::LeftArrow);
    btnNextSheet = new QToolButton(this);
    btnNextSheet->setObjectName(QStringLiteral("btnNextSheet"));
    btnNextSheet->setArrowType(Qt::RightArrow);
    lblSheet = new QLabel(this);
    lblSheet->setObjectName(QStringLiteral("lblSheet"));
    lblSheet->setAlignment(Qt::AlignCenter);
    row->addStretch();
    row->addWidget(btnPrevSheet);
    row->addWidget(lblSheet);
    row->addWidget(btnNextSheet);
    row->addStretch();
    layout->addLayout(row);
    connect(btnPrevSheet, &QToolButton::clicked, this, [this] { setCurrentSheet(m_current - 1); });
    connect(btnNextSheet, &QToolButton::clicked, this, [this] { setCurrentSheet(m_current + 1); });
    refreshControls();
}

void PrintPreview::setJob(std::vector<int> pages, const PrintLayout& layout) {
    m_pages = std::move(pages);
    m_layout = layout;
    // The shown sheet stays when the new job still has it, otherwise the last sheet is shown; an
    // empty job gives 0, which paintSheet never indexes because it returns on an empty page list
    // first.
    m_current = std::clamp(m_current, 0, std::max(0, sheetCount() - 1));
    refreshControls();
    updatePreview();
}

void PrintPreview::updatePreview() {
    m_canvas->update();
}

void PrintPreview::setCurrentSheet(int sheet) {
    sheet = std::clamp(sheet, 0, std::max(0, sheetCount() - 1));
    // No change means no repaint, so clicks or wheel turns at either end do nothing.
    if (sheet == m_current) return;
    m_current = sheet;
    refreshControls();
    updatePreview();
}

void PrintPreview::refreshControls() {
    const int count = sheetCount();
    lblSheet->setText(count == 0 ? QString() : QStringLiteral("%1 / %2").arg(m_current + 1).arg(count));
    btnPrevSheet->setEnabled(m_current > 0);
    btnNextSheet->setEnabled(m_current + 1 < count);
}

void PrintPreview::paintSheet(QWidget* canvas) {
    QPainter painter(canvas);
    painter.fillRect(canvas->rect(), palette().color(QPalette::Mid));
    if (m_pages.empty() || !m_document) return;
    const int index = m_pages[size_t(m_current)];
    const PrintSheet sheet = m_document->printSheet(index, m_layout);
    const QSizeF paper = sheet.sheetSize;
    if (paper.width() <= 0 || paper.height() <= 0) return;
    // The whole sheet, as large as the surface allows with a margin around it.
    constexpr double margin = 12;
    // Example: a 324 x 404 canvas and a 600 x 800 sheet give min(300/600, 380/800) = 0.475, so the
    // paper is drawn 285 x 380 at (19.5, 12).
    const double f = std::min((canvas->width() - 2 * margin) / paper.width(),
                              (canvas->height() - 2 * margin) / paper.height());
    // Also catches a canvas no larger than its margins and a NaN factor.
    if (!(f > 0)) return;
    const QRectF paperRect((canvas->width() - paper.width() * f) / 2,
                           (canvas->height() - paper.height() * f) / 2, paper.width() * f,
                           paper.height() * f);
    painter.fillRect(paperRect.translated(3, 3), QColor(0, 0, 0, 60));
    painter.fillRect(paperRect, Qt::white);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(paperRect);
    // sheet.page is the page's place on the sheet in the sheet's units, so it scales by the same
    // factor.
    const QRectF target(paperRect.left() + sheet.page.x() * f, paperRect.top() + sheet.page.y() * f,
                        sheet.page.width() * f, sheet.page.height() * f);
    QSizeF page = m_document->pageSize(index);
    // The bitmap is rendered rotated, so for quarter turns its width follows the page's height.
    if (m_layout.viewRotation == 90 || m_layout.viewRotation == 270) page.transpose();
    if (page.width() <= 0 || target.width() <= 0) return;
    // Device pixels of the target, so the bitmap is drawn one to one.
    const double ratio = canvas->devicePixelRatioF();
    // Example: a target 300 wide at ratio 2 for a page 600 wide gives 300 × 2 × 72 / 600 = 72 dpi.
    const double dpi = std::clamp(target.width() * ratio * 72.0 / page.width(), 4.0, 600.0);
    // Repaints of the same sheet at the same size reuse m_image; turning to another page, rotating
    // or resizing the canvas renders again, and each render counts in m_pagesDrawn.
    if (index != m_imagePage || m_layout.viewRotation != m_imageRotation ||
        std::fabs(dpi - m_imageDpi) > 0.01) {
        RenderRequest request;
        request.pageIndex = index;
        request.dpi = dpi;
        request.rotation = m_layout.viewRotation;
        m_image = m_document->renderPage(request);
        m_imagePage = index, m_imageRotation = m_layout.viewRotation, m_imageDpi = dpi;
        ++m_pagesDrawn;
    }
    if (m_image.isNull()) return;
    painter.save();
    // Parts of the target lying beyond the sheet are cut off at the paper's edge.
    painter.setClipRect(paperRect);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
    painter.restore();
}

} // namespace viewer
