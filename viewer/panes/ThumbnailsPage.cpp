/*
 * Builds the thumbnails page: reduce button, size slider and enlarge button above a
 * PageThumbnailView bound to the host. The view owns the thumbnail size. Slider moves are passed
 * to the view, and the view's size signal moves the slider back and re-enables the buttons
 * according to canReduce and canEnlarge. The buttons and the public enlarge and reduce methods
 * both call the view's step functions.
 */
#include "viewer/panes/ThumbnailsPage.h"

#include "viewer/panes/PageThumbnailView.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace viewer {

ThumbnailsPage::ThumbnailsPage(PaneHost* host, QWidget* parent)
    : NavigationPanePage(NavigationPageKind::Thumbnails, QStringLiteral("页面缩略图"),
                         QStringLiteral("PDFVIEWER_THUMBNAILSBUTTON"), host, parent) {
    setObjectName(QStringLiteral("thumbnailsPage"));
    m_view = new PageThumbnailView(this);
    m_view->setHost(host);

    m_trackBar = new QSlider(Qt::Horizontal, this);
    m_trackBar->setObjectName(QStringLiteral("thumbnailSizeTrackBar"));
    // The slider's range and steps come from the view's size limits and step, and it starts at the
    // view's current size.
    m_trackBar->setRange(PageThumbnailView::kMinSize, PageThumbnailView::kMaxSize);
    m_trackBar->setSingleStep(PageThumbnailView::kSizeStep);
    m_trackBar->setPageStep(PageThumbnailView::kSizeStep);
    m_trackBar->setTickPosition(QSlider::NoTicks);
    m_trackBar->setValue(m_view->thumbnailSize());
    m_trackBar->setToolTip(QStringLiteral("缩放页面缩略图"));

    m_reduce = new QToolButton(this);
    m_reduce->setObjectName(QStringLiteral("reduceThumbnailsButton"));
    m_reduce->setText(QStringLiteral("-"));
    m_reduce->setToolTip(QStringLiteral("减少页面缩略图"));
    m_reduce->setAutoRaise(true);
    m_enlarge = new QToolButton(this);
    m_enlarge->setObjectName(QStringLiteral("enlargeThumbnailsButton"));
    m_enlarge->setText(QStringLiteral("+"));
    m_enlarge->setToolTip(QStringLiteral("放大页面缩略图"));
    m_enlarge->setAutoRaise(true);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    bar->setSpacing(2);
    bar->addWidget(m_reduce);
    bar->addWidget(m_trackBar, 1);
    bar->addWidget(m_enlarge);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_view, 1);

    // The track bar and the size follow each other.
    connect(m_trackBar, &QSlider::valueChanged, m_view, &PageThumbnailView::setThumbnailSize);
    // The blocker keeps the slider's valueChanged from sending the same size back into
    // setThumbnailSize; the value is only set when it differs.
    connect(m_view, &PageThumbnailView::thumbnailSizeChanged, this, [this](int size) {
        if (m_trackBar->value() != size) {
            const QSignalBlocker block(m_trackBar);
            m_trackBar->setValue(size);
        }
        updateButtons();
    });
    connect(m_reduce, &QToolButton::clicked, m_view, &PageThumbnailView::reducePageThumbnails);
    connect(m_enlarge, &QToolButton::clicked, m_view, &PageThumbnailView::enlargePageThumbnails);
    // Sets the initial button state, since no size signal has fired yet.
    updateButtons();
}

void ThumbnailsPage::enlargePageThumbnails() {
    m_view->enlargePageThumbnails();
}
void ThumbnailsPage::reducePageThumbnails() {
    m_view->reducePageThumbnails();
}

// Each button is enabled only while the view can still step in that direction.
void ThumbnailsPage::updateButtons() {
    m_reduce->setEnabled(m_view->canReduce());
    m_enlarge->setEnabled(m_view->canEnlarge());
}

} // namespace viewer
