// What the viewer benchmarks share: waiting on the event loop and reading the process's figures.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <functional>

namespace bench {

// Runs the event loop until done() or the timeout. Sleeps until something happens (a finished
// render, a timer), at most sliceMs at a time, so the benchmark takes no processor time from the
// renderer.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs, int sliceMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, sliceMs);
    }
    return true;
}

inline long peakMemoryKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline double ms(qint64 ns) {
    return double(ns) / 1e6;
}

} // namespace bench
