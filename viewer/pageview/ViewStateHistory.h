// The history of views the user can walk back and forth: every state holds where the view was
// (page, scroll position, rotation, zoom). Quick successive changes of one kind merge into one
// state, so a drag of the scroll bar or a run of zoom steps is one step back.
#pragma once

#include <QDateTime>
#include <QPoint>

#include <functional>
#include <vector>

namespace viewer {

enum class ViewStateChangeType { None, Rotation, Zooming, Selecting, Scrolling };

struct ViewState {
    ViewStateChangeType changeType = ViewStateChangeType::None;
    QDateTime timeStamp;
    int currentPageIndex = 0;
    QPoint scrollPosition;
    int rotationAngle = 0; // the view rotation in degrees (0, 90, -90, 180)
    int zoomFactor = 100;
    int zoomMode = 0; // the viewer's ZoomMode

    // Equal views: the time stamp does not count.
    bool sameView(const ViewState& other) const;
};

class ViewStateHistory {
public:
    // States closer than this, of the same kind (zooming, selecting, scrolling), are one step.
    static constexpr qint64 kMergeIntervalMs = 2000;
    using Clock = std::function<QDateTime()>;

    ViewStateHistory();

    // The time stamps' source; the local time by default.
    void setClock(Clock clock);
    QDateTime now() const { return m_clock(); }

    // Records a state; returns true when the history changed. A state equal to the current one,
    // or one added while the history is locked, is dropped. Adding cuts the forward history.
    // mayMerge false: the state never takes the place of the current one (a jump to a link's
    // destination must keep the place it was made from).
    bool add(const ViewState& state, bool mayMerge = true);
    // Starts a new history holding only the given state.
    void reset(const ViewState& initial);
    // Empties the history (no document).
    void clear();

    bool canGoToPrev() const { return m_current > 0; }
    bool canGoToNext() const { return m_current >= 0 && m_current + 1 < count(); }
    // Moves one state back or forward and returns it; null when there is none.
    const ViewState* goToPrev();
    const ViewState* goToNext();

    // While locked (applying a state, showing a position), nothing is recorded.
    void lock() { ++m_lockCount; }
    void unlock() { --m_lockCount; }
    bool isLocked() const { return m_lockCount > 0; }

    int count() const { return int(m_states.size()); }
    int currentIndex() const { return m_current; }
    const ViewState& state(int index) const { return m_states.at(size_t(index)); }

private:
    std::vector<ViewState> m_states;
    int m_current = -1;
    int m_lockCount = 0;
    Clock m_clock;
};

} // namespace viewer
