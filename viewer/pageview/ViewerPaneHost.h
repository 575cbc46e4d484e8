// The page view as the navigation pane's host: forwards the view's state and signals to the pane.
#pragma once

#include "viewer/panes/PaneHost.h"

namespace viewer {

class PdfViewer;

// Every PaneHost query and command is answered by one PdfViewer.
class ViewerPaneHost final : public PaneHost {
    Q_OBJECT
public:
    // viewer must be non-null, because the constructor connects to its signals at once.
    explicit ViewerPaneHost(PdfViewer* viewer);

    QWidget* widget() const override;
    bool isDocumentLoaded() const override;
    std::shared_ptr<DocumentSource> document() const override;
    int currentPageIndex() const override;
    void setCurrentPageIndex(int index) override;
    RotationAngle rotationAngle() const override;
    int firstVisiblePage() const override;
    int lastVisiblePage() const override;
    bool isScrolling() const override;
    void executeOperation(const InteractiveOperationPtr& operation) override;
    void openAttachment(int index) override;
    void saveAttachment(int index) override;
    void reportError(const QString& message) override;
    bool canPrint() const override;
    void printPages(const std::vector<int>& pageNumbers) override;
    void rotatePages(const std::vector<int>& pageNumbers) override;
    void showTextMatch(int pageIndex, const std::vector<QRectF>& rects) override;

private:
    // The viewer every call forwards to. It is set once in the constructor and never checked for
    // null afterwards.
    PdfViewer* m_viewer;
};

} // namespace viewer
