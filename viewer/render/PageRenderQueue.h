// The background renderer shared by the page view and the thumbnails: a queue of {page, factor}
// tasks stepped by a timer, the render service drawing them, the bitmap cache they land in, and
// packing of pages that left the render window.
#pragma once

#include "viewer/base/DocumentSource.h"
#include "viewer/render/PageCacheStorage.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <set>

namespace viewer {

class RenderService;

// What a view tells its renderer.
class PageRenderClient {
public:
    virtual ~PageRenderClient() = default;
    // The document drawn (null: nothing is rendered) and its page count as the view knows it.
    virtual std::shared_ptr<DocumentSource> renderDocument() const = 0;
    virtual int renderPageCount() const = 0;
    // Device pixels per view pixel, and the clockwise rotation (degrees) pages are drawn with.
    virtual double renderPixelRatio() const = 0;
    virtual int renderRotation() const = 0;
    // The page's bitmap in the cache changed: repaint it. `fresh` is true when a finished render
    // was stored (not when an older bitmap of the same factor was taken back).
    virtual void renderedPageChanged(int pageIndex, bool fresh) = 0;
    // Whether the parsed content of a page that left the window may be released now.
    virtual bool mayPackPage(int pageIndex) const {
        (void)pageIndex;
        return true;
    }
};

class PageRenderQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int kRendererInterval = 10; // ms between two queue steps

    explicit PageRenderQueue(PageRenderClient* client, QObject* parent = nullptr);
    ~PageRenderQueue() override;

    // Stops the timer, cancels and waits for every render, and forgets the queue, the cache, the
    // pages to pack and the rendering state of every page.
    void reset();
    // While stopped the queue does not advance and the window is left as it is (pages are
    // drawn stretched meanwhile); resume() lifts that, setWindow() then starts the queue again.
    void stop();
    void resume() { m_stopped = false; }
    bool isStopped() const { return m_stopped; }

    // The pages to keep rendered with their factors. Renders of pages outside it are cancelled;
    // pages without a bitmap of their factor are queued, those in [firstVisible, lastVisible]
    // first. With `requeueAll` every page of the window is queued again.
    void setWindow(const std::map<int, float>& window, int firstVisible, int lastVisible, bool requeueAll);

    // The pages changed in the document (a form field's new value): their bitmaps become stale
    // pictures, renders under way are dropped when they arrive, and the pages of the window are
    // drawn again first.
    void invalidatePages(const std::vector<int>& pages);

    const PageCacheStorage& cache() const { return m_cache; }
    int activeTaskCount() const;
    int queuedCount() const { return int(m_queue.size()); }
    // True when the queue has stopped stepping: nothing to render and no pages waiting to be packed.
    bool isIdle() const { return !m_timer.isActive(); }
    // Renders started since construction.
    int renderCount() const { return m_renderCount; }

private:
    struct Task {
        int pageIndex;
        float factor;
    };
    struct PageState {
        bool rendering = false;
        float renderingFactor = 0;
        bool discard = false; // the render under way draws the page as it was before a change
    };

    void processQueue();
    void packPages();
    void restartIfPending();
    void onRenderingComplete(int pageIndex, const QImage& bitmap, float factor);
    void onRenderingCanceled(int pageIndex, float factor);

    PageRenderClient* m_client;
    PageCacheStorage m_cache;
    RenderService* m_service = nullptr;
    QTimer m_timer;
    std::deque<Task> m_queue;
    std::map<int, PageState> m_pages; // pages that were ever started since the last reset
    bool m_stopped = false;
    bool m_needPackDocumentContent = false;
    std::set<int> m_pagesToPack;
    int m_renderCount = 0;
};

} // namespace viewer
