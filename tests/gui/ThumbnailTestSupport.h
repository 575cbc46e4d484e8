// Helpers of the page-thumbnail tests: a fake document that records the resolution of every
// render, and mouse and key events with explicit timestamps.
#pragma once

#include "GuiTestSupport.h"

#include "viewer/panes/PageThumbnailView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <mutex>

namespace guitest {

struct RenderLog {
    std::mutex mutex;
    std::vector<std::pair<int, double>> renders; // page index, dpi

    double maxDpi() {
        std::lock_guard<std::mutex> lock(mutex);
        double dpi = 0;
        for (const auto& entry : renders)
            dpi = std::max(dpi, entry.second);
        return dpi;
    }
    size_t countBelow(double dpi) {
        std::lock_guard<std::mutex> lock(mutex);
        return size_t(std::count_if(renders.begin(), renders.end(),
                                    [dpi](const auto& entry) { return entry.second < dpi; }));
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return renders.size();
    }
};

class RecordingDocumentSource : public FakeDocumentSource {
public:
    RecordingDocumentSource(std::shared_ptr<FakeDocumentState> state, std::shared_ptr<RenderLog> log)
        : FakeDocumentSource(std::move(state)), m_log(std::move(log)) {}
    QImage renderPage(const viewer::RenderRequest& request) override {
        {
            std::lock_guard<std::mutex> lock(m_log->mutex);
            m_log->renders.emplace_back(request.pageIndex, request.dpi);
        }
        return FakeDocumentSource::renderPage(request);
    }

private:
    std::shared_ptr<RenderLog> m_log;
};

// Presses (and releases) a mouse button at a viewport point; the timestamps keep clicks apart.
class ThumbnailInput {
public:
    explicit ThumbnailInput(viewer::PageThumbnailView* view) : m_view(view) {}

    void clickAt(const QPoint& pos, Qt::KeyboardModifiers mods = Qt::NoModifier,
                 Qt::MouseButton button = Qt::LeftButton) {
        QWidget* target = m_view->viewport();
        m_time += 1000; // well apart: never a double click
        QMouseEvent down(QEvent::MouseButtonPress, pos, target->mapToGlobal(pos), button, button, mods);
        down.setTimestamp(m_time);
        QApplication::sendEvent(target, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, pos, target->mapToGlobal(pos), button, Qt::NoButton, mods);
        up.setTimestamp(m_time + 50);
        QApplication::sendEvent(target, &up);
    }
    // Clicks the picture of a page (0-based index), scrolling it into view first.
    void clickPage(int index, Qt::KeyboardModifiers mods = Qt::NoModifier,
                   Qt::MouseButton button = Qt::LeftButton) {
        QRect image = m_view->cellGeometry(index).image;
        if (!m_view->viewport()->rect().contains(image.center())) {
            m_view->verticalScrollBar()->setValue(index * m_view->thumbnailSize());
            image = m_view->cellGeometry(index).image;
        }
        clickAt(image.center(), mods, button);
    }
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        m_time += 100;
        QKeyEvent event(QEvent::KeyPress, key, mods);
        event.setTimestamp(m_time);
        QApplication::sendEvent(m_view, &event);
    }

private:
    viewer::PageThumbnailView* m_view;
    quint64 m_time = 100000;
};

// Waits until every cell of the render window has its picture (the timeout only guards a hang).
inline bool settleThumbnails(viewer::PageThumbnailView& view) {
    return QTest::qWaitFor(
        [&] {
            if (view.queuedRenderCount() > 0 || view.activeRenderTaskCount() > 0 || view.isSizeChanging())
                return false;
            for (const auto& entry : view.cache().window()) {
                const auto* item = view.cache().find(entry.first);
                if (!item || item->bitmap.isNull() || item->factor != entry.second) return false;
            }
            return true;
        },
        20000);
}

} // namespace guitest
