/*
 * Keeps the views in a vector with a cursor, m_current, which is -1 only while the history is
 * empty. add cuts everything after the cursor and may first step the cursor back so that a merged
 * state replaces the current one. goToPrev and goToNext only move the cursor and return pointers
 * into the vector, which stay valid until the next add, reset or clear.
 */
#include "viewer/pageview/ViewStateHistory.h"

namespace viewer {

bool ViewState::sameView(const ViewState& other) const {
    return changeType == other.changeType && rotationAngle == other.rotationAngle &&
           zoomFactor == other.zoomFactor && zoomMode == other.zoomMode &&
           currentPageIndex == other.currentPageIndex && scrollPosition == other.scrollPosition;
}

ViewStateHistory::ViewStateHistory() : m_clock([] { return QDateTime::currentDateTime(); }) {}

void ViewStateHistory::setClock(Clock clock) {
    // A null clock falls back to the local time, so now() never calls an empty std::function.
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
}

bool ViewStateHistory::add(const ViewState& state, bool mayMerge) {
    if (isLocked()) return false;
    if (m_current >= 0) {
        const ViewState& current = m_states[size_t(m_current)];
        if (current.sameView(state)) return false;
        // Example: a scroll state stamped 10:00:00.000 followed by another stamped 10:00:01.500 is
        // 1500 ms later, which is within kMergeIntervalMs. The cursor steps back and the new state
        // overwrites the old one. Rotation changes never merge.
        const bool mergeable = mayMerge && (state.changeType == ViewStateChangeType::Zooming ||
                                            state.changeType == ViewStateChangeType::Selecting ||
                                            state.changeType == ViewStateChangeType::Scrolling);
        // A quick run of changes of one kind takes the place of its own last state.
        if (mergeable && current.changeType == state.changeType && current.timeStamp.isValid() &&
            state.timeStamp.isValid() && current.timeStamp.date() == state.timeStamp.date() &&
            current.timeStamp.msecsTo(state.timeStamp) <= kMergeIntervalMs)
            --m_current;
    }
    ++m_current;
    // Removes the forward history and, after a merge, the state being replaced.
    m_states.erase(m_states.begin() + m_current, m_states.end());
    // This test can only succeed after a merge, because without one index m_current - 1 is the
    // state already compared above. A merged run that returns to the earlier view then leaves no
    // new state, yet add still returns true.
    if (m_current > 0 && m_states[size_t(m_current - 1)].sameView(state))
        --m_current; // back where the view was one step ago
    else
        m_states.push_back(state);
    return true;
}

void ViewStateHistory::reset(const ViewState& initial) {
    m_states.assign(1, initial);
    m_current = 0;
}

void ViewStateHistory::clear() {
    m_states.clear();
    m_current = -1;
}

const ViewState* ViewStateHistory::goToPrev() {
    if (!canGoToPrev()) return nullptr;
    return &m_states[size_t(--m_current)];
}

const ViewState* ViewStateHistory::goToNext() {
    if (!canGoToNext()) return nullptr;
    return &m_states[size_t(++m_current)];
}

} // namespace viewer
