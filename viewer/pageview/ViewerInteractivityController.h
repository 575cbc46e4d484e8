// What a link or a bookmark runs against: the page view's navigation. One is made for each
// activation and lives only while the operation runs.
#pragma once

#include "viewer/base/DocumentSource.h"

namespace viewer {

class PdfViewer;

class ViewerInteractivityController : public InteractivityController {
public:
    explicit ViewerInteractivityController(PdfViewer& viewer) : m_viewer(viewer) {}

    void goToFirstPage() override;
    void goToLastPage() override;
    void goToNextPage() override;
    void goToPrevPage() override;
    void openUri(const QString& address) override;
    void showDocumentPosition(const ViewTarget& target) override;

private:
    PdfViewer& m_viewer;
};

} // namespace viewer
