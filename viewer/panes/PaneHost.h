// What the navigation pane and its pages know of the page view they sit beside. The page view
// implements it (viewer/pageview/ViewerPaneHost.h); the panes never see the view's own class, so
// the dependency runs one way: page view -> panes.
#pragma once

#include "viewer/base/DocumentSource.h"
#include "viewer/base/ViewTypes.h"

#include <QList>
#include <QObject>
#include <QPainter>

#include <memory>
#include <vector>

class QWidget;

namespace viewer {

class PaneHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The page view's widget: the pane's parent, whose width bounds the pane and whose font the
    // pages follow.
    virtual QWidget* widget() const = 0;
    virtual bool isDocumentLoaded() const = 0;
    // The loaded document (null when none), shared with views that draw it beside the page view.
    virtual std::shared_ptr<DocumentSource> document() const = 0;
    virtual int currentPageIndex() const = 0;
    virtual void setCurrentPageIndex(int index) = 0;
    virtual RotationAngle rotationAngle() const = 0;
    // First and last page the page view shows (-1 when none).
    virtual int firstVisiblePage() const = 0;
    virtual int lastVisiblePage() const = 0;
    // The user drags the page view's scroll bar.
    virtual bool isScrolling() const = 0;
    // Runs what a bookmark does in the page view.
    virtual void executeOperation(const InteractiveOperationPtr& operation) = 0;
    // Attachment `index` of the document, opened or saved by the page view. Throw with the
    // message for the user.
    virtual void openAttachment(int index) = 0;
    virtual void saveAttachment(int index) = 0;
    // A message for the user (the window shows it in its error box).
    virtual void reportError(const QString& message) = 0;
    // Printing pages (1-based numbers) through the page view's print path, offered only when
    // canPrint(); turning pages through the rotate-pages dialog.
    virtual bool canPrint() const { return false; }
    virtual void printPages(const std::vector<int>&) {}
    virtual void rotatePages(const std::vector<int>&) {}
    // Selects a search match (its boxes in user space) and brings it into view.
    virtual void showTextMatch(int /*pageIndex*/, const std::vector<QRectF>& /*rects*/) {}

signals:
    void documentLoaded();
    void documentUnloaded();
    // The document is about to go: work that reads it stops now.
    void documentClosing();
    void currentPageChanged(int pageIndex);
    void rotationAngleChanged(viewer::RotationAngle angle);
    // Pages of the document turned: their sizes and pictures changed.
    void pagesChanged();
    // What these pages show changed (a form field took a new value); their sizes did not.
    void pagesRedrawn(const QList<int>& pages);
    // The user let go of the page view's scroll bar.
    void scrollingFinished();
    // A page thumbnail is painted before its bitmap is ready; a handler that paints it sets *done.
    void customDrawPreRenderPageThumbnail(QPainter* painter, const viewer::PreRenderPageInfo& info,
                                          bool* done);
};

} // namespace viewer
