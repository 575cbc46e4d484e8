// The page thumbnails: rows of square cells, as many side by side as the view holds, one per page,
// each with a small picture of the page and its number. The view renders its pictures in the background with
// a renderer and a two-level cache of its own, follows the page view's current page both ways, and keeps a
// multiple selection of pages.
#pragma once

#include "viewer/base/DocumentSource.h"
#include "viewer/panes/PaneHost.h"
#include "viewer/render/PageCacheStorage.h"
#include "viewer/render/PageRenderQueue.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>
#include <set>
#include <vector>

class QMenu;
class QPainter;

namespace viewer {

class PageThumbnailView : public QAbstractScrollArea, private PageRenderClient {
    Q_OBJECT
public:
    static constexpr int kMinSize = 160; // edge of a cell in pixels
    static constexpr int kMaxSize = 1000;
    static constexpr int kSizeStep = 50;
    static constexpr int kRenderContentDelay = 250; // ms after a size change before re-rendering
    static constexpr int kRendererInterval = PageRenderQueue::kRendererInterval; // ms between two queue steps
    // Margins inside a cell, at 96 dpi (scaled with the screen's resolution).
    static constexpr int kCellMargin = 20;
    static constexpr int kPageIndent = 10;
    static constexpr int kCaptionSpacing = 10;
    static constexpr int kSelectionMargin = 10;

    // Where the parts of one cell lie, in viewport coordinates.
    struct CellGeometry {
        QRect cell;
        QRect image;       // the page picture
        QRect imageBorder; // the picture's frame
        QRect selection;   // the selection background: the picture grown by the selection margin
        QRect caption;     // the page number
        double scale = 0;  // picture pixels per page pixel at 100 percent
    };

    explicit PageThumbnailView(QWidget* parent = nullptr);
    ~PageThumbnailView() override;

    // Follows the host's page view: its document, its current page and its view rotation. Null
    // detaches.
    void setHost(PaneHost* host);
    PaneHost* host() const { return m_host; }

    // Shows the pages of a document (null clears the view). Called by setHost's connections;
    // public so the view can also be used on its own.
    void setDocument(std::shared_ptr<DocumentSource> document, RotationAngle rotation = RotationAngle::Ra0);
    void clear();
    int pageCount() const { return int(m_pages.size()); }

    // Edge of a cell in pixels, kMinSize .. kMaxSize.
    int thumbnailSize() const { return m_size; }
    void setThumbnailSize(int size);
    bool canEnlarge() const { return m_size < kMaxSize; }
    bool canReduce() const { return m_size > kMinSize; }
    void enlargePageThumbnails() { setThumbnailSize(m_size + kSizeStep); }
    void reducePageThumbnails() { setThumbnailSize(m_size - kSizeStep); }

    // Selection: page indexes, sorted; the numbers the user sees (1-based, sorted).
    std::vector<int> selectedPages() const { return {m_selectedPages.begin(), m_selectedPages.end()}; }
    std::vector<int> selectedPageNumbers() const;
    bool isPageSelected(int index) const { return m_selectedPages.count(index) != 0; }
    void selectAll();
    void clearSelection();
    int focusedPageIndex() const { return m_focusedPageIndex; }
    int lastClickedPageIndex() const { return m_lastClickedPageIndex; }

    CellGeometry cellGeometry(int index) const;
    int pageAt(const QPoint& viewportPoint) const;
    QSize pageCaptionSize() const { return m_pageCaptionSize; }
    QSize pageSize100(int index) const;

    // The popup menu for the current selection (shown on a right click); the caller owns it.
    std::unique_ptr<QMenu> createPopupMenu();

    // Renderer state, for the window around the visible cells.
    int firstVisiblePage() const { return m_firstVisible; }
    int lastVisiblePage() const { return m_lastVisible; }
    const PageCacheStorage& cache() const { return m_renderQueue.cache(); }
    int activeRenderTaskCount() const { return m_renderQueue.activeTaskCount(); }
    int queuedRenderCount() const { return m_renderQueue.queuedCount(); }
    bool isSizeChanging() const { return m_renderQueue.isStopped(); }

signals:
    void thumbnailSizeChanged(int size);
    void selectionChanged();
    // A thumbnail is painted whose bitmap is not ready; a handler that paints it sets *done.
    void customDrawPreRenderPageThumbnail(QPainter* painter, const viewer::PreRenderPageInfo& info,
                                          bool* done);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct ThumbPage {
        QSize size100; // page pixels at 100 percent with the view rotation, at least 1 x 1
    };

    double dpiScale() const;
    int scaled(int pixels) const;
    QPoint contentOffset() const;
    int columnCount() const;
    void updateCaptionSize();
    void recalculateLayout();
    void ensurePageVisible(int index);
    void setSelection(std::set<int> pages);
    void focusPage(int index, bool extend);
    void goToPageInViewer(int index);
    void onViewerPageChanged(int index);
    void syncWithViewer();
    void onViewerDocumentLoaded();
    void onViewerRotationChanged(RotationAngle angle);
    void onViewerPagesChanged();
    void onViewerPagesRedrawn(const QList<int>& pages);

    void resetRenderer();
    void updateRenderWindow(bool force = false);
    void renderDelayElapsed();
    // PageRenderClient.
    std::shared_ptr<DocumentSource> renderDocument() const override { return m_document; }
    int renderPageCount() const override { return pageCount(); }
    double renderPixelRatio() const override;
    int renderRotation() const override;
    void renderedPageChanged(int pageIndex, bool fresh) override;
    bool mayPackPage(int pageIndex) const override;
    void paintCell(QPainter& painter, int index, const CellGeometry& geometry);

    QPointer<PaneHost> m_host;
    std::vector<QMetaObject::Connection> m_hostConnections;
    std::shared_ptr<DocumentSource> m_document;
    RotationAngle m_rotation = RotationAngle::Ra0;
    std::vector<ThumbPage> m_pages;
    QSize m_pageCaptionSize;
    int m_size = kMinSize;

    std::set<int> m_selectedPages;
    int m_focusedPageIndex = -1;
    int m_lastClickedPageIndex = -1;
    int m_syncLockCount = 0; // guards against the page view and the thumbnails echoing each other
    int m_wheelAccumulator = 0;
    bool m_destroying = false;

    // Renderer.
    PageRenderQueue m_renderQueue{this};
    QTimer m_renderContentTimer;
    int m_firstVisible = -1;
    int m_lastVisible = -1;
};

} // namespace viewer
