// Viewer benchmark: time from opening a document to its first page painted, then a scroll through
// the whole document at 100 percent with the time from a page becoming visible to its rendered
// picture being painted, and the peak memory of the process.
//
//   build/release/bench/viewer/bench_viewer [--scroll-pages N] [file.pdf ...]
// Without arguments: the sample manual and the largest file of the corpus.
#include "BenchSupport.h"
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/PdfViewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollBar>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

int g_scrollPages = -1; // -1: the whole document

void benchFile(const QString& path) {
    // Each file gets its own viewer, shown and given one round of event processing before the
    // clock starts, so window setup stays out of the load time.
    viewer::PdfViewer view;
    view.setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
    view.setPageLayout(viewer::PageLayout::SinglePageContinuous);
    view.resize(1132, 600);
    view.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    // For each page, visibleSince holds the time it first became visible, and latency the delay
    // from then to its first painted bitmap.
    std::map<int, qint64> visibleSince;
    std::map<int, qint64> latency;
    qint64 firstPaint = -1;
    // A page enters latency only if it already has a visibleSince time, and only once. firstPaint
    // keeps just the first paint of page 0.
    QObject::connect(&view, &viewer::PdfViewer::pageBitmapPainted, [&](int page) {
        const qint64 now = clock.nsecsElapsed();
        if (page == 0 && firstPaint < 0) firstPaint = now;
        auto it = visibleSince.find(page);
        if (it != visibleSince.end() && !latency.count(page)) latency[page] = now - it->second;
    });

    clock.start();
    visibleSince[0] = 0; // the first page is waited for from the start of the load
    try {
        view.loadFromFile(path);
    } catch (const std::exception& e) {
        std::printf("%s: cannot open: %s\n", qPrintable(QFileInfo(path).fileName()), e.what());
        return;
    }
    // The load time is taken when loadFromFile returns. The first paint of page 0 can come later
    // and is waited for separately.
    const qint64 loaded = clock.nsecsElapsed();
    if (!bench::waitFor([&] { return firstPaint >= 0; }, 120000, 50)) {
        std::printf("%s: first page never painted\n", qPrintable(QFileInfo(path).fileName()));
        return;
    }
    std::printf("%s: %d pages, load %.1f ms, first page painted after %.1f ms\n",
                qPrintable(QFileInfo(path).fileName()), view.pageCount(), loaded / 1e6, firstPaint / 1e6);

    // Scroll through the whole document, one screen at a time, at 100 percent.
    QScrollBar* bar = view.verticalScrollBar();
    // Stamps each visible page with the current time unless it already has one, so a page that
    // stays visible across steps keeps its first stamp. The i >= 0 guard skips the loop when
    // firstVisiblePage is negative.
    auto markVisible = [&] {
        const qint64 now = clock.nsecsElapsed();
        for (int i = view.firstVisiblePage(); i >= 0 && i <= view.lastVisiblePage(); ++i)
            if (!visibleSince.count(i)) visibleSince[i] = now;
    };
    const qint64 scrollStart = clock.nsecsElapsed();
    while (true) {
        markVisible();
        // Waits until every visible page has a latency. On timeout only a message is printed, and
        // scrolling goes on.
        const bool painted = bench::waitFor(
            [&] {
                for (int i = view.firstVisiblePage(); i >= 0 && i <= view.lastVisiblePage(); ++i)
                    if (!latency.count(i)) return false;
                return true;
            },
            60000, 50);
        if (!painted) std::printf("  a page was not painted within 60 s\n");
        if (bar->value() >= bar->maximum()) break;
        // With --scroll-pages N the scroll stops once the last visible page index reaches N. For
        // example, N = 10 stops when index 10 (the 11th page) is on screen.
        if (g_scrollPages >= 0 && view.lastVisiblePage() >= g_scrollPages) break;
        bar->setValue(bar->value() + bar->pageStep());
        // Paints the viewport at once after the scroll instead of waiting for a queued update.
        view.viewport()->repaint();
    }
    const qint64 scrollEnd = clock.nsecsElapsed();
    std::vector<double> ms;
    // Only pages whose paint was seen contribute. With 10 latencies the median is ms[5] and the
    // 90th is ms[9].
    for (const auto& [page, ns] : latency)
        ms.push_back(ns / 1e6);
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        std::printf("  scroll through %d pages in %.2f s; newly visible page painted after: median %.1f ms, "
                    "90th %.1f ms, worst %.1f ms (%zu pages); renders %d\n",
                    view.lastVisiblePage() + 1, (scrollEnd - scrollStart) / 1e9, ms[ms.size() / 2],
                    ms[ms.size() * 9 / 10], ms.back(), ms.size(), view.renderCount());
    }
    std::printf("  peak memory so far %.1f MiB\n", bench::peakMemoryKb() / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen platform unless QT_QPA_PLATFORM is set, so no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--scroll-pages" && i + 1 < argc) {
            g_scrollPages = std::atoi(argv[++i]);
            continue;
        }
        files << QString::fromLocal8Bit(argv[i]);
    }
    if (files.isEmpty()) {
        // Without arguments every PDF of the sample manual folder is benchmarked, then the largest
        // corpus file (QDir::Size lists largest first).
        const QDir manual(QStringLiteral(CALV_SOURCE_DIR "/samples/manual"));
        for (const QString& name : manual.entryList({QStringLiteral("*.pdf")}, QDir::Files))
            files << manual.filePath(name);
        const QDir corpus(QStringLiteral(CALV_CORPUS_DIR));
        const QStringList largest = corpus.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Size);
        if (!largest.isEmpty()) files << corpus.filePath(largest.first());
    }
    for (const QString& file : files)
        benchFile(file);
    std::printf("peak memory %.1f MiB\n", bench::peakMemoryKb() / 1024.0);
    return 0;
}
