#include "viewer/render/PageRenderQueue.h"

#include "viewer/render/RenderService.h"

#include <algorithm>

namespace viewer {

namespace {

constexpr double kScreenDpi = 96.0; // a page pixel at 100 percent is 1/96 inch; a PDF unit 1/72

} // namespace

PageRenderQueue::PageRenderQueue(PageRenderClient* client, QObject* parent)
    : QObject(parent), m_client(client) {
    m_service = new RenderService(this);
    connect(m_service, &RenderService::renderingComplete, this, &PageRenderQueue::onRenderingComplete);
    connect(m_service, &RenderService::renderingCanceled, this, &PageRenderQueue::onRenderingCanceled);
    m_timer.setInterval(kRendererInterval);
    connect(&m_timer, &QTimer::timeout, this, &PageRenderQueue::processQueue);
}

PageRenderQueue::~PageRenderQueue() {
    m_timer.stop();
    // The worker may be drawing from the client's document: stop it while that is still there.
    m_service->cancelAllAndWait();
}

void PageRenderQueue::reset() {
    m_timer.stop();
    m_stopped = false;
    m_service->cancelAllAndWait();
    m_queue.clear();
    m_cache.clear();
    m_pagesToPack.clear();
    m_needPackDocumentContent = false;
    m_pages.clear();
}

void PageRenderQueue::stop() {
    m_stopped = true;
    m_timer.stop();
}

void PageRenderQueue::restartIfPending() {
    if (!m_queue.empty() || m_needPackDocumentContent) m_timer.start();
}

void PageRenderQueue::setWindow(const std::map<int, float>& window, int firstVisible, int lastVisible,
                                bool requeueAll) {
    for (int left : m_cache.setWindow(window))
        m_service->cancelPage(left);
    // Renders of pages that left the window are cancelled even when nothing of them was cached.
    for (const auto& [index, page] : m_pages)
        if (page.rendering && !window.count(index)) m_service->cancelPage(index);

    m_queue.clear();
    // Visible pages first, then the ones around them, each in page order: a page the user looks
    // at never waits for one that is off screen.
    for (const bool visiblePass : {true, false}) {
        for (const auto& [index, factor] : window) {
            if ((index >= firstVisible && index <= lastVisible) != visiblePass) continue;
            if (!requeueAll) {
                const auto* item = m_cache.find(index);
                if (item && item->factor == factor) continue;
                // A render of this page at this factor is already under way: let it finish.
                auto state = m_pages.find(index);
                if (state != m_pages.end() && state->second.rendering &&
                    state->second.renderingFactor == factor)
                    continue;
            }
            m_cache.moveToSecondLevel(index); // painted stretched meanwhile
            m_queue.push_back({index, factor});
        }
    }
    restartIfPending();
}

void PageRenderQueue::invalidatePages(const std::vector<int>& pages) {
    for (int index : pages) {
        m_cache.markStale(index);
        auto state = m_pages.find(index);
        if (state != m_pages.end() && state->second.rendering) {
            // Its result (or its cancellation) queues the page again.
            state->second.discard = true;
            m_service->cancelPage(index);
            continue;
        }
        auto windowIt = m_cache.window().find(index);
        const bool queued = std::any_of(m_queue.begin(), m_queue.end(),
                                        [&](const Task& task) { return task.pageIndex == index; });
        if (windowIt != m_cache.window().end() && !queued) m_queue.push_front({index, windowIt->second});
    }
    restartIfPending();
}

void PageRenderQueue::processQueue() {
    const std::shared_ptr<DocumentSource> document = m_client->renderDocument();
    if (!document) {
        m_timer.stop();
        return;
    }
    const bool busy = m_service->activeTaskCount() > 0;
    if (m_queue.empty() || busy || m_stopped) {
        if (m_needPackDocumentContent && !busy) packPages();
        if (m_queue.empty() && !m_needPackDocumentContent) m_timer.stop();
        return;
    }
    const Task task = m_queue.front();
    m_queue.pop_front();
    auto windowIt = m_cache.window().find(task.pageIndex);
    if (windowIt == m_cache.window().end() || windowIt->second != task.factor) return;
    if (m_cache.takeFromSecondLevel(task.pageIndex, task.factor)) {
        m_client->renderedPageChanged(task.pageIndex, false);
        return;
    }
    PageState& page = m_pages[task.pageIndex];
    page.rendering = true;
    page.renderingFactor = task.factor;
    const double dpi = kScreenDpi * double(task.factor) * m_client->renderPixelRatio();
    ++m_renderCount;
    m_service->addTask(document, task.pageIndex, task.factor, dpi, m_client->renderRotation());
    if (m_client->renderPageCount() > 1) {
        m_needPackDocumentContent = true;
        m_pagesToPack.insert(task.pageIndex);
    }
}

void PageRenderQueue::packPages() {
    // Releases parsed content of pages that are no longer drawn; pages in the cache window keep
    // theirs since they are likely to be drawn again soon.
    const std::shared_ptr<DocumentSource> document = m_client->renderDocument();
    for (auto it = m_pagesToPack.begin(); it != m_pagesToPack.end();) {
        if (m_cache.inWindow(*it)) {
            ++it;
            continue;
        }
        if (document && m_client->mayPackPage(*it)) document->packPage(*it);
        it = m_pagesToPack.erase(it);
    }
    m_needPackDocumentContent = false;
}

int PageRenderQueue::activeTaskCount() const {
    return m_service->activeTaskCount();
}

void PageRenderQueue::onRenderingComplete(int pageIndex, const QImage& bitmap, float factor) {
    if (pageIndex < 0 || pageIndex >= m_client->renderPageCount()) return;
    auto state = m_pages.find(pageIndex);
    if (state != m_pages.end() && state->second.discard) {
        state->second.discard = false;
        state->second.rendering = false;
        auto windowIt = m_cache.window().find(pageIndex);
        if (windowIt != m_cache.window().end()) m_queue.push_front({pageIndex, windowIt->second});
        restartIfPending();
        return;
    }
    if (state != m_pages.end() && state->second.renderingFactor == factor) state->second.rendering = false;
    QImage image = bitmap;
    image.setDevicePixelRatio(m_client->renderPixelRatio());
    const bool stored = m_cache.store(pageIndex, image, factor);
    m_client->renderedPageChanged(pageIndex, stored);
    restartIfPending();
}

void PageRenderQueue::onRenderingCanceled(int pageIndex, float factor) {
    if (pageIndex < 0 || pageIndex >= m_client->renderPageCount()) return;
    auto state = m_pages.find(pageIndex);
    if (state != m_pages.end() && state->second.renderingFactor == factor &&
        !m_service->isPageRendering(pageIndex)) {
        state->second.rendering = false;
        state->second.discard = false;
        // The page may have come back into the window while its cancelled render was finishing:
        // then nothing else will ask for it, so queue it again.
        auto windowIt = m_cache.window().find(pageIndex);
        const auto* item = m_cache.find(pageIndex);
        const bool queued = std::any_of(m_queue.begin(), m_queue.end(),
                                        [&](const Task& task) { return task.pageIndex == pageIndex; });
        if (windowIt != m_cache.window().end() && (!item || item->factor != windowIt->second) && !queued)
            m_queue.push_back({pageIndex, windowIt->second});
    }
    restartIfPending();
}

} // namespace viewer
