// Background page rendering: one worker thread, tasks cancelled cooperatively through an atomic
// flag, results delivered on the GUI thread by queued calls.
#pragma once

#include "viewer/base/DocumentSource.h"

#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <map>
#include <memory>

namespace viewer {

class RenderService : public QObject {
    Q_OBJECT
public:
    explicit RenderService(QObject* parent = nullptr);
    // Cancels every task and waits for the running one.
    ~RenderService() override;

    // Starts drawing a page; an older task of the same page is cancelled first.
    void addTask(std::shared_ptr<DocumentSource> source, int pageIndex, float factor, double dpi,
                 int rotation);
    void cancelPage(int pageIndex);
    void cancelAll();
    // Cancels every task and waits until the worker is idle; queued results of those tasks are
    // dropped.
    void cancelAllAndWait();
    int activeTaskCount() const { return m_activeTaskCount; }
    bool isPageRendering(int pageIndex) const { return m_tasks.count(pageIndex) != 0; }

signals:
    void renderingComplete(int pageIndex, const QImage& bitmap, float factor);
    void renderingCanceled(int pageIndex, float factor);

private:
    struct TaskState {
        std::atomic<bool> cancelled{false};
        int pageIndex = 0;
        float factor = 0;
        quint64 generation = 0;
    };
    void finish(const std::shared_ptr<TaskState>& state, const QImage& bitmap, bool ok);

    QThreadPool m_pool;
    std::map<int, std::shared_ptr<TaskState>> m_tasks;
    int m_activeTaskCount = 0;
    quint64 m_generation = 0; // results of tasks older than the last cancelAllAndWait are dropped
};

} // namespace viewer
