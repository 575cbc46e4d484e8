/*
 * Each navigation call goes straight to the PdfViewer held by reference, with no checks or state
 * of its own, so that viewer must outlive the controller.
 */
#include "viewer/pageview/ViewerInteractivityController.h"

#include "viewer/pageview/PdfViewer.h"

namespace viewer {

void ViewerInteractivityController::goToFirstPage() {
    m_viewer.goToFirstPage();
}
void ViewerInteractivityController::goToLastPage() {
    m_viewer.goToLastPage();
}
void ViewerInteractivityController::goToNextPage() {
    m_viewer.goToNextPage();
}
void ViewerInteractivityController::goToPrevPage() {
    m_viewer.goToPrevPage();
}
void ViewerInteractivityController::openUri(const QString& address) {
    m_viewer.openUri(address);
}
void ViewerInteractivityController::showDocumentPosition(const ViewTarget& target) {
    m_viewer.showDocumentPosition(target);
}

} // namespace viewer
