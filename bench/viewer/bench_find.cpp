// Find benchmark on a long manual: Enter to the first match shown, F3 to the next, and "查找全部"
// for a frequent and a rare word (time to the first listed result and to the end), then select
// all and copy; each with the longest the event loop waited meanwhile (the window must stay
// responsive). Enter is timed twice: once the first page is shown and drawn (a user reads it
// before typing), and at once after opening, while the window is still being set up and the
// first pages drawn (as a search handed over with the document does it).
//
//   build/release/bench/viewer/bench_find [file.pdf] [frequent] [rare]
// Without arguments: ../shared/bench/manual-4000p.pdf, "税金" and "GB50500菜单材料费".
#include "BenchSupport.h"
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/FindPanel.h"
#include "viewer/pageview/PdfViewer.h"
#include "viewer/panes/NavigationPane.h"
#include "viewer/panes/SearchResultsPage.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// The longest gap between two ticks of a 5 ms timer while `work` runs.
struct LoopWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    LoopWatch() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start() {
        clock.start();
        last = 0;
        longest = 0;
        timer.start();
    }
    void stop() { timer.stop(); }
};

// Opens the document; with settle, waits until the first page is drawn and the renderer is idle.
void open(viewer::PdfViewer& view, const QString& path, bool settle) {
    bool painted = false;
    auto connection = QObject::connect(&view, &viewer::PdfViewer::pageBitmapPainted, [&] { painted = true; });
    view.loadFromFile(path);
    if (settle) bench::waitFor([&] { return painted && view.isRenderQueueIdle(); }, 60000, 5);
    QObject::disconnect(connection);
}

void findOne(viewer::PdfViewer& view, bool first, const char* what) {
    QElapsedTimer clock;
    bool done = false;
    auto connection = QObject::connect(&view, &viewer::PdfViewer::searchFinished, [&] { done = true; });
    LoopWatch watch;
    watch.start();
    clock.start();
    view.findNext(false);
    bench::waitFor([&] { return done; }, 600000, 1);
    const double ms = clock.nsecsElapsed() / 1e6;
    watch.stop();
    QObject::disconnect(connection);
    std::printf("  %-28s %9.1f ms  (match on page %d; longest event-loop wait %lld ms)%s\n", what, ms,
                view.searchMatchPage() + 1, watch.longest, first ? "" : "");
}

void findAll(viewer::PdfViewer& view, const QString& word) {
    viewer::SearchResultsPage* results = view.navigationPane()->searchResults();
    view.findPanel()->setText(word);
    QElapsedTimer clock;
    qint64 firstResult = -1;
    bool done = false;
    auto finished = QObject::connect(results, &viewer::SearchResultsPage::finished, [&] { done = true; });
    LoopWatch watch;
    watch.start();
    clock.start();
    view.findAll();
    bench::waitFor(
        [&] {
            if (firstResult < 0 && results->matchCount() > 0) firstResult = clock.nsecsElapsed();
            return done;
        },
        1800000, 1);
    const double total = clock.nsecsElapsed() / 1e6;
    watch.stop();
    QObject::disconnect(finished);
    std::printf("  find all %-10s %6d matches: first listed %8.1f ms, end %9.1f ms, longest event-loop wait "
                "%lld ms\n",
                qPrintable(word), results->matchCount(), firstResult < 0 ? -1.0 : firstResult / 1e6, total,
                watch.longest);
}

// Ctrl+A then Ctrl+C over the whole document: the text is gathered off the GUI thread.
void selectAllAndCopy(viewer::PdfViewer& view) {
    QApplication::clipboard()->clear();
    LoopWatch watch;
    watch.start();
    QElapsedTimer clock;
    clock.start();
    view.selectAll();
    QApplication::processEvents(); // the selection painted
    const double selected = clock.nsecsElapsed() / 1e6;
    bool done = false, copied = false;
    auto connection = QObject::connect(&view, &viewer::PdfViewer::copyFinished, [&](bool ok) {
        done = true;
        copied = ok;
    });
    const bool synchronous = view.copySelection() && !view.isCopying();
    bench::waitFor([&] { return done || synchronous; }, 1800000, 1);
    const double total = clock.nsecsElapsed() / 1e6;
    watch.stop();
    QObject::disconnect(connection);
    std::printf(
        "  select all %8.1f ms, copy done %9.1f ms (%lld characters%s), longest event-loop wait %lld ms\n",
        selected, total, qlonglong(QApplication::clipboard()->text().size()),
        copied || synchronous ? "" : ", nothing copied", watch.longest);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(CALV_BENCH_DIR "/manual-4000p.pdf");
    const QString frequent = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("税金");
    const QString rare = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("GB50500菜单材料费");
    if (!QFileInfo::exists(path)) {
        std::printf("%s: not found, nothing measured\n", qPrintable(path));
        return 0;
    }
    viewer::PdfViewer view;
    view.setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
    view.setInformationHandler([](const QString&) {});
    viewer::NavigationPaneOptions pane = view.optionsNavigationPane();
    pane.visible = true;
    view.setOptionsNavigationPane(pane);
    view.resize(1132, 700);
    view.show();
    open(view, path, true);
    std::printf("%s: %d pages\n", qPrintable(QFileInfo(path).fileName()), view.pageCount());
    view.showFindPanel();
    bench::waitFor([] { return false; }, 300, 5); // the query is typed
    view.findPanel()->setText(frequent);
    findOne(view, true, "Enter to first match");
    findOne(view, false, "F3 to next match");
    view.findPanel()->setText(rare);
    findOne(view, true, "Enter, rare word");
    findAll(view, frequent);
    findAll(view, rare);
    selectAllAndCopy(view);
    // Opened anew and searched at once.
    view.clear();
    open(view, path, false);
    view.showFindPanel();
    view.findPanel()->setText(frequent);
    findOne(view, true, "Enter right after opening");
    return 0;
}
