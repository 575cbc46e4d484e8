/*
 * Turns a stream of presses into click counts: each press either extends the current run or starts
 * a new one, and the run's button, first position and last time are kept for testing the next
 * press.
 */
#include "viewer/pageview/ClickCounter.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace viewer {

ClickCounter::ClickCounter(int intervalMs, int distance)
    : m_intervalMs(intervalMs >= 0 ? intervalMs : QGuiApplication::styleHints()->mouseDoubleClickInterval()),
      m_distance(distance >= 0 ? distance : QGuiApplication::styleHints()->mouseDoubleClickDistance()) {}

int ClickCounter::press(quint64 timestampMs, const QPoint& position, Qt::MouseButton button) {
    // A run continues only with the same button, a timestamp no earlier than the last one and at
    // most the interval after it, and a position within the distance of the run's first press. A
    // fifth press after four starts again at 1, and after reset() any press counts 1. With a 500
    // ms interval, presses at 0 and 400 give 1 and 2, and a press at 1000 gives 1.
    const bool continues = m_count > 0 && m_count < kMaxClicks && button == m_button &&
                           timestampMs >= m_lastTime && timestampMs - m_lastTime <= quint64(m_intervalMs) &&
                           (position - m_firstPosition).manhattanLength() <= m_distance;
    if (continues) {
        ++m_count;
    } else {
        m_count = 1;
        m_firstPosition = position;
        m_button = button;
    }
    m_lastTime = timestampMs;
    return m_count;
}

} // namespace viewer
