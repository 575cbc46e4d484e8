#include "viewer/render/RenderService.h"

#include <QPointer>
#include <QRunnable>

namespace viewer {

RenderService::RenderService(QObject* parent) : QObject(parent) {
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

RenderService::~RenderService() {
    cancelAll();
    m_pool.clear();
    m_pool.waitForDone();
}

void RenderService::addTask(std::shared_ptr<DocumentSource> source, int pageIndex, float factor, double dpi,
                            int rotation) {
    cancelPage(pageIndex);
    auto state = std::make_shared<TaskState>();
    state->pageIndex = pageIndex;
    state->factor = factor;
    state->generation = m_generation;
    m_tasks[pageIndex] = state;
    ++m_activeTaskCount;

    QPointer<RenderService> self(this);
    m_pool.start([self, state, source = std::move(source), dpi, rotation]() {
        QImage bitmap;
        bool ok = false;
        if (!state->cancelled.load()) {
            RenderRequest request;
            request.pageIndex = state->pageIndex;
            request.dpi = dpi;
            request.rotation = rotation;
            request.cancelled = [state]() { return state->cancelled.load(); };
            // A page that cannot be drawn gives a null image and keeps its stale picture; the
            // source throws nothing but std::bad_alloc, which ends the program here.
            bitmap = source->renderPage(request);
            ok = !bitmap.isNull() && !state->cancelled.load();
        }
        if (!ok) bitmap = QImage();
        // The service waits for this thread before it is destroyed, so it is alive here; the
        // queued call is dropped when the service goes away before it is delivered.
        RenderService* target = self.data();
        if (!target) return;
        QMetaObject::invokeMethod(
            target,
            [self, state, bitmap, ok]() {
                if (self) self->finish(state, bitmap, ok);
            },
            Qt::QueuedConnection);
    });
}

void RenderService::finish(const std::shared_ptr<TaskState>& state, const QImage& bitmap, bool ok) {
    if (state->generation != m_generation) return; // counted off by cancelAllAndWait
    auto it = m_tasks.find(state->pageIndex);
    if (it != m_tasks.end() && it->second == state) m_tasks.erase(it);
    if (m_activeTaskCount > 0) --m_activeTaskCount;
    if (ok && !state->cancelled.load())
        emit renderingComplete(state->pageIndex, bitmap, state->factor);
    else
        emit renderingCanceled(state->pageIndex, state->factor);
}

void RenderService::cancelPage(int pageIndex) {
    auto it = m_tasks.find(pageIndex);
    if (it == m_tasks.end()) return;
    it->second->cancelled = true;
}

void RenderService::cancelAll() {
    for (auto& entry : m_tasks)
        entry.second->cancelled = true;
}

void RenderService::cancelAllAndWait() {
    cancelAll();
    m_pool.clear();
    m_pool.waitForDone();
    m_tasks.clear();
    m_activeTaskCount = 0;
    ++m_generation;
}

} // namespace viewer
