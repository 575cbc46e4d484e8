// Counts multi-clicks (double, triple, quadruple) from the press events' own timestamps, so the
// count does not depend on when the events are processed.
#pragma once

#include <QPoint>
#include <Qt>

namespace viewer {

class ClickCounter {
public:
    static constexpr int kMaxClicks = 4;

    // intervalMs and distance default to the platform's double-click interval and drag distance.
    explicit ClickCounter(int intervalMs = -1, int distance = -1);

    // Registers a press; returns 1 for a single click, 2 for the second of a double click, up to
    // kMaxClicks, after which counting starts again at 1.
    int press(quint64 timestampMs, const QPoint& position, Qt::MouseButton button);
    int count() const { return m_count; }
    void reset() { m_count = 0; }

private:
    int m_intervalMs;
    int m_distance;
    int m_count = 0;
    quint64 m_lastTime = 0;
    QPoint m_firstPosition;
    Qt::MouseButton m_button = Qt::NoButton;
};

} // namespace viewer
