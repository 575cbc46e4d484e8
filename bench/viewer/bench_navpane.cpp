// Navigation pane benchmark: what the pane adds to opening a document (the outline read and the
// bookmark tree filled, the attachment list read), expanding and collapsing the whole tree, and
// filling the tree from large made-up outlines.
//
//   build/release/bench/viewer/bench_navpane [file.pdf ...]
// Without files: the corpus files with outlines or attachments and the large sample manual.
#include "BenchSupport.h"
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/PdfViewer.h"
#include "viewer/panes/BookmarksPage.h"
#include "viewer/panes/NavigationPane.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

namespace {

using bench::ms;

// Best of five loads, the pane on or off.
qint64 loadTime(const QString& path, bool pane, viewer::DocumentSourceFactory factory, int* nodes = nullptr) {
    // A fresh viewer is built for each of the five rounds, and the smallest elapsed time is kept.
    // For rounds of 12.3, 10.1 and 11.0 ms, 10.1 ms is returned.
    qint64 best = -1;
    for (int round = 0; round < 5; ++round) {
        viewer::PdfViewer view;
        view.setDocumentSourceFactory(factory);
        view.resize(1132, 600);
        viewer::NavigationPaneOptions options = view.optionsNavigationPane();
        options.visible = pane;
        // With the pane off, no page is active either, so the off rounds measure loading alone.
        options.activePage = pane ? viewer::NavigationPageKind::Bookmarks : viewer::NavigationPageKind::None;
        view.setOptionsNavigationPane(options);
        view.show();
        // Lets the window finish showing before the clock starts, so setting up the widget is not
        // counted as loading.
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        view.loadFromFile(path);
        if (pane) view.navigationPane()->refresh(); // what the pane does at load, when it was off
        // Runs the events queued by the load inside the timed interval, so work the viewer posts
        // for later is counted.
        QCoreApplication::processEvents();
        const qint64 elapsed = clock.nsecsElapsed();
        if (best < 0 || elapsed < best) best = elapsed;
        if (nodes) {
            int count = 0;
            // QTreeWidgetItemIterator visits every item, collapsed children included. The count
            // from the last round is the one reported.
            for (QTreeWidgetItemIterator it(view.navigationPane()->bookmarks()->tree()); *it; ++it)
                ++count;
            *nodes = count;
        }
    }
    return best;
}

void benchFile(const QString& path) {
    auto engine = [] { return viewer::createEngineDocumentSource(); };
    int nodes = 0;
    qint64 without = 0, with = 0;
    // A std::exception from either pass ends this file with a "cannot open" line and no timings.
    try {
        without = loadTime(path, false, engine);
        with = loadTime(path, true, engine, &nodes);
    } catch (const std::exception& error) {
        std::printf("%-45s cannot open: %s\n", qPrintable(QFileInfo(path).fileName()), error.what());
        return;
    }
    // The pane's cost is the difference of two best-of-five times. Because the two are measured
    // separately, the difference can come out negative.
    std::printf("%-45s load %8.1f ms, with pane %8.1f ms (+%6.1f ms), %6d bookmarks\n",
                qPrintable(QFileInfo(path).fileName()), ms(without), ms(with), ms(with - without), nodes);
}

// A made-up outline: `top` entries with `perTop` children each.
class SyntheticOutline : public viewer::DocumentSource {
public:
    // Loading does nothing, the document has a single 612 x 792 page, and rendering returns an
    // empty image. The gap between the pane-on and pane-off loads therefore comes mainly from the
    // outline.
    SyntheticOutline(int top, int perTop) : m_top(top), m_perTop(perTop) {}
    void load(const QString&, const PasswordProvider&) override {}
    QString fileName() const override { return {}; }
    int pageCount() const override { return 1; }
    QSizeF pageSize(int) const override { return {612, 792}; }
    QImage renderPage(const viewer::RenderRequest&) override { return {}; }
    void packPage(int) override {}
    std::vector<viewer::OutlineNode> outline() override {
        // Builds top * (1 + perTop) nodes: 100 x 11 = 1100 and 1000 x 21 = 21,000.
        std::vector<viewer::OutlineNode> nodes(static_cast<size_t>(m_top));
        for (int i = 0; i < m_top; ++i) {
            nodes[size_t(i)].title = QStringLiteral("第 %1 章").arg(i + 1);
            // Even-numbered chapters start open, so the first toggle below meets a mixed tree.
            nodes[size_t(i)].open = i % 2 == 0;
            nodes[size_t(i)].children.resize(size_t(m_perTop));
            for (int k = 0; k < m_perTop; ++k)
                nodes[size_t(i)].children[size_t(k)].title = QStringLiteral("%1.%2").arg(i + 1).arg(k + 1);
        }
        return nodes;
    }

private:
    int m_top, m_perTop;
};

void benchSynthetic(int top, int perTop) {
    // The factory captures the sizes by value and makes a new source on each call.
    auto factory = [top, perTop] { return std::make_unique<SyntheticOutline>(top, perTop); };
    int nodes = 0;
    // The path is only passed on to SyntheticOutline::load, which ignores it.
    const qint64 without = loadTime(QStringLiteral("synthetic"), false, factory);
    const qint64 with = loadTime(QStringLiteral("synthetic"), true, factory, &nodes);

    // A separate viewer, with its load untimed, is used only for the collapse and expand timings.
    viewer::PdfViewer view;
    view.setDocumentSourceFactory(factory);
    view.resize(1132, 600);
    viewer::NavigationPaneOptions options = view.optionsNavigationPane();
    options.visible = true;
    options.activePage = viewer::NavigationPageKind::Bookmarks;
    view.setOptionsNavigationPane(options);
    view.show();
    view.loadFromFile(QStringLiteral("synthetic"));
    viewer::BookmarksPage* page = view.navigationPane()->bookmarks();
    QElapsedTimer clock;
    clock.start();
    page->expandCollapseTopLevelBookmarks(); // collapse (some are open)
    // processEvents runs inside each timing, so the tree's relayout and repaint are counted too.
    QCoreApplication::processEvents();
    const qint64 collapse = clock.nsecsElapsed();
    clock.restart();
    page->expandCollapseTopLevelBookmarks(); // expand all
    QCoreApplication::processEvents();
    const qint64 expand = clock.nsecsElapsed();
    std::printf(
        "synthetic %6d x %-4d                      pane +%7.1f ms for %7d bookmarks; collapse all %7.1f ms, "
        "expand all %7.1f ms\n",
        top, perTop, ms(with - without), nodes, ms(collapse), ms(expand));
}

} // namespace

int main(int argc, char** argv) {
    // Runs headless unless the caller has chosen a platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStringList files;
    for (int i = 1; i < argc; ++i)
        files << QString::fromLocal8Bit(argv[i]);
    if (files.isEmpty()) {
        const QDir corpus(QStringLiteral(CALV_CORPUS_DIR));
        for (const QString& name : {QStringLiteral("cjk-lshort-zh-cn-126p.pdf"),
                                    QStringLiteral("damaged-govdocs-392154-lzw-form.pdf"),
                                    QStringLiteral("attach-doc-level-quattro.pdf")})
            if (corpus.exists(name)) files << corpus.filePath(name);
        const QString manual =
            QDir(QStringLiteral(CALV_BENCH_DIR)).filePath(QStringLiteral("manual-4000p.pdf"));
        if (QFileInfo::exists(manual)) files << manual;
    }
    for (const QString& file : files)
        benchFile(file);
    // The synthetic cases always run, whether or not files were given on the command line.
    benchSynthetic(100, 10);
    benchSynthetic(1000, 20);
    return 0;
}
