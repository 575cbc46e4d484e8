/*
 * Adapts a PdfViewer to the PaneHost interface. The constructor relays the viewer's signals to the
 * pane's signals, renaming some on the way: selectedPageChanged becomes currentPageChanged and
 * pagesRotated becomes pagesChanged. It also sends the thumbnail pre-render signal the other way,
 * from host to viewer. Every query and command is forwarded to m_viewer, which is used without
 * null checks.
 */
#include "viewer/pageview/ViewerPaneHost.h"

#include "viewer/pageview/PdfViewer.h"

#include <QScrollBar>

namespace viewer {

ViewerPaneHost::ViewerPaneHost(PdfViewer* viewer) : PaneHost(viewer), m_viewer(viewer) {
    connect(viewer, &PdfViewer::documentLoaded, this, &PaneHost::documentLoaded);
    connect(viewer, &PdfViewer::documentUnloaded, this, &PaneHost::documentUnloaded);
    connect(viewer, &PdfViewer::selectedPageChanged, this, &PaneHost::currentPageChanged);
    connect(viewer, &PdfViewer::rotationAngleChanged, this, &PaneHost::rotationAngleChanged);
    connect(viewer, &PdfViewer::pagesRotated, this, &PaneHost::pagesChanged);
    connect(viewer, &PdfViewer::pagesRedrawn, this, &PaneHost::pagesRedrawn);
    // Here only releasing the vertical bar's slider emits scrollingFinished, matching isScrolling,
    // which reports the slider as held down.
    connect(viewer->verticalScrollBar(), &QScrollBar::sliderReleased, this, &PaneHost::scrollingFinished);
    // This connection runs the other way: the pane asks and the viewer draws.
    connect(this, &PaneHost::customDrawPreRenderPageThumbnail, viewer,
            &PdfViewer::customDrawPreRenderPageThumbnail);
}

QWidget* ViewerPaneHost::widget() const {
    return m_viewer;
}
bool ViewerPaneHost::isDocumentLoaded() const {
    return m_viewer->isDocumentLoaded();
}
std::shared_ptr<DocumentSource> ViewerPaneHost::document() const {
    return m_viewer->sharedDocument();
}
int ViewerPaneHost::currentPageIndex() const {
    return m_viewer->currentPageIndex();
}
void ViewerPaneHost::setCurrentPageIndex(int index) {
    m_viewer->setCurrentPageIndex(index);
}
RotationAngle ViewerPaneHost::rotationAngle() const {
    return m_viewer->rotationAngle();
}
int ViewerPaneHost::firstVisiblePage() const {
    return m_viewer->firstVisiblePage();
}
int ViewerPaneHost::lastVisiblePage() const {
    return m_viewer->lastVisiblePage();
}
bool ViewerPaneHost::isScrolling() const {
    return m_viewer->verticalScrollBar()->isSliderDown();
}
void ViewerPaneHost::executeOperation(const InteractiveOperationPtr& operation) {
    m_viewer->executeOperation(operation);
}
void ViewerPaneHost::openAttachment(int index) {
    m_viewer->openAttachment(index);
}
void ViewerPaneHost::saveAttachment(int index) {
    m_viewer->saveAttachment(index);
}
void ViewerPaneHost::reportError(const QString& message) {
    // The error is raised through the viewer's own errorOccurred signal, not through a host
    // signal.
    emit m_viewer->errorOccurred(message);
}
bool ViewerPaneHost::canPrint() const {
    return m_viewer->canPrint();
}
void ViewerPaneHost::printPages(const std::vector<int>& pageNumbers) {
    m_viewer->printPages(pageNumbers);
}
void ViewerPaneHost::showTextMatch(int pageIndex, const std::vector<QRectF>& rects) {
    m_viewer->showTextMatch(pageIndex, rects);
}
void ViewerPaneHost::rotatePages(const std::vector<int>& pageNumbers) {
    // Opens the viewer's rotate-pages dialog instead of rotating at once. The page numbers are
    // passed on unchanged as the dialog's starting selection.
    m_viewer->showRotatePagesDialog(pageNumbers);
}

} // namespace viewer
