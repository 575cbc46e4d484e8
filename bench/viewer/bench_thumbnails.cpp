// Thumbnail benchmark: time from opening a document to the first screen of thumbnails drawn, then
// a scroll through the thumbnails one screen at a time with the time until every picture of the
// new screen is ready, at the smallest and at a larger thumbnail size, and the peak memory.
//
//   build/release/bench/viewer/bench_thumbnails [--cells N] [--size S] [file.pdf ...]
// Without files: the large benchmark manual, else the largest file of the corpus.
#include "BenchSupport.h"
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/panes/PageThumbnailView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollBar>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Counts the view as settled only when no render is queued or running, no size change is under
// way, and each cache window entry (a key and a factor) has a cached item with a non-null bitmap
// at that same factor. A picture drawn at an older factor keeps the screen unsettled.
bool settled(const viewer::PageThumbnailView& view) {
    if (view.queuedRenderCount() > 0 || view.activeRenderTaskCount() > 0 || view.isSizeChanging())
        return false;
    for (const auto& entry : view.cache().window()) {
        const auto* item = view.cache().find(entry.first);
        if (!item || item->bitmap.isNull() || item->factor != entry.second) return false;
    }
    return true;
}

// Scrolling stops once the last visible page index plus one reaches this count. An unparsable
// --cells value gives 0 through atoi, which ends the scroll before its first step.
int g_cells = 400;
// The sizes benchmarked in turn; --size replaces the whole list with its single value.
std::vector<int> g_sizes{viewer::PageThumbnailView::kMinSize, 460};

void benchFile(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    std::shared_ptr<viewer::DocumentSource> document = viewer::createEngineDocumentSource();
    QElapsedTimer clock;
    clock.start();
    try {
        // The provider declines every password request, so an encrypted file fails here and is
        // reported as not openable.
        document->load(path, [](int, std::string&) { return false; });
    } catch (const std::exception& e) {
        std::printf("%s: cannot open: %s\n", qPrintable(name), e.what());
        return;
    }
    const double loadMs = clock.nsecsElapsed() / 1e6;
    std::printf("%s: %d pages, load %.1f ms\n", qPrintable(name), document->pageCount(), loadMs);

    // Each size gets a fresh view with an empty cache but shares the document loaded once above.
    // The clock restarts just before setDocument, so the first-screen time leaves out loading.
    for (int size : g_sizes) {
        viewer::PageThumbnailView view;
        view.resize(300, 700);
        view.setThumbnailSize(size);
        view.show();
        clock.restart();
        view.setDocument(document);
        if (!bench::waitFor([&] { return settled(view); }, 120000, 20)) {
            std::printf("  size %d: first screen never finished\n", size);
            continue;
        }
        const double firstScreenMs = clock.nsecsElapsed() / 1e6;

        QScrollBar* bar = view.verticalScrollBar();
        std::vector<double> screens;
        clock.restart();
        // Each step moves the scroll bar by one page step and times until the new screen settles.
        // The loop ends at the bottom of the scroll range or once the visible pages reach g_cells.
        while (bar->value() < bar->maximum() && view.lastVisiblePage() + 1 < g_cells) {
            QElapsedTimer step;
            step.start();
            bar->setValue(bar->value() + bar->pageStep());
            if (!bench::waitFor([&] { return settled(view); }, 60000, 20)) {
                std::printf("  size %d: a screen did not finish within 60 s\n", size);
                break;
            }
            screens.push_back(step.nsecsElapsed() / 1e6);
        }
        const double totalS = clock.nsecsElapsed() / 1e9;
        // Sorted so the percentiles can be read by index: with 10 screens the median is screens[5]
        // and the 90th is screens[9], which is also the worst.
        std::sort(screens.begin(), screens.end());
        const int cells = view.lastVisiblePage() + 1;
        // The picture size printed is that of the first visible page's cached bitmap, or of an
        // empty QSize when none is cached.
        const auto* item = view.cache().find(view.firstVisiblePage());
        const QSize picture = item ? item->bitmap.size() : QSize();
        // std::max(totalS, 1e-9) keeps the rate finite when no scroll step ran. Each percentile
        // prints 0 when no screen was timed.
        std::printf("  size %d (pictures %dx%d): first screen %.1f ms; %d cells in %.2f s (%.1f cells/s); "
                    "screen ready after: median %.1f ms, 90th %.1f ms, worst %.1f ms (%zu screens)\n",
                    size, picture.width(), picture.height(), firstScreenMs, cells, totalS,
                    cells / std::max(totalS, 1e-9), screens.empty() ? 0 : screens[screens.size() / 2],
                    screens.empty() ? 0 : screens[screens.size() * 9 / 10],
                    screens.empty() ? 0 : screens.back(), screens.size());
    }
    std::printf("  peak memory so far %.1f MiB\n", bench::peakMemoryKb() / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the benchmark run without a display, unless QT_QPA_PLATFORM
    // already picks another.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // An option given as the last argument has no value, so it is not consumed as an option
        // and lands in the file list.
        if (arg == "--cells" && i + 1 < argc) {
            g_cells = std::atoi(argv[++i]);
            continue;
        }
        if (arg == "--size" && i + 1 < argc) {
            g_sizes = {std::atoi(argv[++i])};
            continue;
        }
        files << QString::fromLocal8Bit(argv[i]);
    }
    if (files.isEmpty()) {
        const QString manual = QStringLiteral(CALV_BENCH_DIR "/manual-4000p.pdf");
        if (QFileInfo::exists(manual)) {
            files << manual;
        } else {
            const QDir corpus(QStringLiteral(CALV_CORPUS_DIR));
            // QDir::Size sorts largest first, so first() is the largest PDF of the corpus.
            const QStringList largest = corpus.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Size);
            if (!largest.isEmpty()) files << corpus.filePath(largest.first());
        }
    }
    for (const QString& file : files)
        benchFile(file);
    std::printf("peak memory %.1f MiB\n", bench::peakMemoryKb() / 1024.0);
    return 0;
}
