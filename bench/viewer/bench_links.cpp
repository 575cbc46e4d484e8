// Link benchmark: on real documents, how long the keyboard takes to walk every link of the
// document (Tab; each page's links are read the first time), how long one hit test under the
// mouse takes, and how long following a link takes (zoom, layout, scroll; rendering excluded).
//
//   build/release/bench/viewer/bench_links [file.pdf ...]
// Without arguments: link-heavy files of the corpus and the large sample manual (no links: the
// worst case for Tab, which then reads every page).
#include "BenchSupport.h"
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/PdfViewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

namespace {

using bench::ms;

void benchFile(const QString& path) {
    viewer::PdfViewer view;
    view.setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
    view.setPageLayout(viewer::PageLayout::SinglePageContinuous);
    view.resize(1132, 600);
    view.show();
    QCoreApplication::processEvents();
    try {
        view.loadFromFile(path);
    } catch (const std::exception& error) {
        std::printf("%s: cannot open: %s\n", qPrintable(QFileInfo(path).fileName()), error.what());
        return;
    }
    view.setZoomFactor(100);

    // Tab through every link, from the first page.
    QElapsedTimer clock;
    clock.start();
    int links = 0;
    qint64 slowest = 0, last = 0;
    while (view.focusNextLink(true)) {
        ++links;
        const qint64 now = clock.nsecsElapsed();
        slowest = std::max(slowest, now - last);
        last = now;
    }
    const qint64 tabTotal = clock.nsecsElapsed();

    // Hit tests over a grid of the viewport on the pages that have links.
    int pagesWithLinks = 0, hitCalls = 0, hits = 0;
    qint64 hitTime = 0;
    std::vector<viewer::PdfViewer::LinkRef> followed;
    for (int page = 0; page < view.pageCount() && pagesWithLinks < 20; ++page) {
        if (view.pageLinks(page).empty()) continue;
        ++pagesWithLinks;
        view.setCurrentPageIndex(page);
        clock.restart();
        for (int y = 0; y < view.viewport()->height(); y += 10)
            for (int x = 0; x < view.viewport()->width(); x += 10) {
                ++hitCalls;
                if (view.linkAt(QPoint(x, y)).isValid()) ++hits;
            }
        hitTime += clock.nsecsElapsed();
        for (int i = 0; i < int(view.pageLinks(page).size()) && followed.size() < 50; ++i)
            if (view.pageLinks(page)[size_t(i)].operation && view.pageLinks(page)[size_t(i)].hint.isEmpty())
                followed.push_back({page, i});
    }

    // Follow internal links (addresses are not opened).
    clock.restart();
    int moved = 0;
    for (const auto& link : followed) {
        const int before = view.verticalScrollBar()->value();
        view.executeOperation(view.pageLinks(link.page)[size_t(link.index)].operation);
        if (view.verticalScrollBar()->value() != before) ++moved;
    }
    const qint64 followTime = clock.nsecsElapsed();

    std::printf("%s: %d pages, %d links; tab through all %.1f ms (slowest step %.1f ms); "
                "hit test %.2f us per call (%d calls, %d on links); follow %.2f ms per link (%zu links, %d "
                "moved the view)\n",
                qPrintable(QFileInfo(path).fileName()), view.pageCount(), links, ms(tabTotal), ms(slowest),
                hitCalls ? double(hitTime) / 1e3 / hitCalls : 0.0, hitCalls, hits,
                followed.empty() ? 0.0 : ms(followTime) / double(followed.size()), followed.size(), moved);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    QStringList files;
    for (int i = 1; i < argc; ++i)
        files << QString::fromLocal8Bit(argv[i]);
    if (files.isEmpty()) {
        const QString corpus = QStringLiteral(CALV_CORPUS_DIR);
        for (const char* name : {"cjk-lshort-zh-cn-126p.pdf", "thesis-geotopo-117p-mesh.pdf",
                                 "outlines-links-nameddest-htmldoc.pdf"})
            files << QDir(corpus).filePath(QString::fromUtf8(name));
        files << QDir(QStringLiteral(CALV_BENCH_DIR)).filePath(QStringLiteral("manual-4000p.pdf"));
    }
    for (const QString& file : files)
        benchFile(file);
    return 0;
}
