// Links of real documents against an independent reader (mutool, run as a reference): the link
// under the place mutool reports is one of ours too, and clicking it goes where mutool says: the
// page it resolves, or the address it reads.
#include "GuiTestSupport.h"
#include "support/Corpus.h"

#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/PdfViewer.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace guitest;

namespace {

// One link as the reference reader reports it, with page counted from 0.
struct ReferenceLink {
    int page = 0;
    QRectF bounds; // points, from the page's top-left corner, y downwards
    QString uri;   // "#page=N..." for a place in the document
};

// The links of the first pages as mutool sees them; empty when mutool is missing.
std::vector<ReferenceLink> referenceLinks(const QString& pdf, int pages) {
    // Writes a small script for `mutool run` that prints one line per link: page, the four bounds
    // joined by commas, then the URI, separated by tabs. Those lines are then parsed back.
    std::vector<ReferenceLink> links;
    const QString mutool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    QTemporaryDir dir;
    // Any setup failure returns an empty list, which the caller treats as the reference being
    // unavailable.
    if (mutool.isEmpty() || !dir.isValid()) return links;
    const QString script = dir.filePath(QStringLiteral("links.js"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) return links;
    file.write("var doc = new Document(scriptArgs[0]);\n"
               "var n = Math.min(doc.countPages(), parseInt(scriptArgs[1]));\n"
               "for (var i = 0; i < n; ++i) {\n"
               "  var links = doc.loadPage(i).getLinks();\n"
               "  for (var j = 0; j < links.length; ++j)\n"
               "    print(i + '\\t' + links[j].bounds.join(',') + '\\t' + links[j].uri);\n"
               "}\n");
    file.close();
    QProcess process;
    process.start(mutool, {QStringLiteral("run"), script, pdf, QString::number(pages)});
    // If mutool runs longer than 60 seconds, the partial output is ignored and the list stays
    // empty.
    if (!process.waitForFinished(60000)) return links;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Lines that do not have exactly three tab-separated fields, such as the empty one after
        // the final newline, are skipped.
        if (fields.size() != 3) continue;
        const QStringList b = fields[1].split(QLatin1Char(','));
        if (b.size() != 4) continue;
        // The bounds are x0, y0, x1, y1, so the rectangle is built from its two corners.
        links.push_back(
            {fields[0].toInt(),
             QRectF(QPointF(b[0].toDouble(), b[1].toDouble()), QPointF(b[2].toDouble(), b[3].toDouble())),
             fields[2]});
    }
    return links;
}

} // namespace

TEST(RealDocumentLinks, ClickingWhereMutoolSeesALinkGoesWhereMutoolSays) {
    for (const char* name : {"cjk-lshort-zh-cn-126p.pdf", "thesis-geotopo-117p-mesh.pdf"}) {
        const QString path = QDir(QStringLiteral(CALV_CORPUS_DIR)).filePath(QString::fromUtf8(name));
        if (!QFile::exists(path)) CALV_CORPUS_UNAVAILABLE() << "corpus file missing: " << name;
        // Only the first 12 pages are compared, to keep the run short.
        const std::vector<ReferenceLink> reference = referenceLinks(path, 12);
        if (reference.empty()) CALV_CORPUS_UNAVAILABLE() << "mutool is not available";

        RecordingDesktop desktop;
        viewer::PdfViewer view;
        view.setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
        view.setDesktopServices(&desktop);
        // The continuous single-page layout gives each page fixed bounds, and the click positions
        // below are computed from them.
        view.setPageLayout(viewer::PageLayout::SinglePageContinuous);
        view.resize(1000, 700);
        view.show();
        view.loadFromFile(path);
        QStringList addresses;
        // The handler records every address and marks it handled. That is why no URL should reach
        // the desktop, as checked after the loop.
        QObject::connect(&view, &viewer::PdfViewer::hyperlinkClick, [&](const QString& a, bool* handled) {
            addresses << a;
            *handled = true;
        });
        // Converts points to pixels at 96 dpi. A link centred 72 points right and 144 points down
        // of the page corner is clicked 96 and 192 pixels from that corner.
        const double scale = 96.0 / 72.0;
        int internal = 0, external = 0, placed = 0;
        // Each event gets a timestamp one second later than the one before, so consecutive clicks
        // are never paired as a double click.
        quint64 time = 1000000;
        for (const ReferenceLink& link : reference) {
            // Internal destinations look like "#page=N"; N is captured for the expected page.
            const QRegularExpressionMatch page =
                QRegularExpression(QStringLiteral("^#page=(\\d+)")).match(link.uri);
            const bool web =
                link.uri.startsWith(QLatin1String("http")) || link.uri.startsWith(QLatin1String("mailto:"));
            if (!page.hasMatch() && !web) continue; // launch and remote links do nothing here
            // Moves to the link's page first, so its bounds are computed against the scroll
            // position for that page.
            view.setCurrentPageIndex(link.page);
            QPointF at = QPointF(view.pageBounds(link.page).topLeft()) + link.bounds.center() * scale;
            // If the point falls within 20 pixels of the viewport's bottom or below it, the view
            // scrolls so the point lands near y = 300, and the position is computed again. For
            // example, at y = 900 the scrollbar moves by 600.
            if (at.y() > view.viewport()->height() - 20) {
                view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + int(at.y()) - 300);
                at = QPointF(view.pageBounds(link.page).topLeft()) + link.bounds.center() * scale;
            }
            const QPoint point = at.toPoint();
            // Our viewer must report a link exactly where mutool reports one, before any click is
            // sent.
            ASSERT_TRUE(view.linkAt(point).isValid())
                << name << " page " << link.page << " " << link.uri.toStdString();
            addresses.clear();
            // A press with the left button held, then a release with no buttons held, both sent
            // straight to the viewport.
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(
                    type, QPointF(point), QPointF(view.viewport()->mapToGlobal(point)), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                event.setTimestamp(time += 1000);
                QApplication::sendEvent(view.viewport(), &event);
            }
            if (web) {
                ++external;
                EXPECT_EQ(addresses, QStringList{link.uri}) << name << " page " << link.page;
            } else {
                ++internal;
                // The page in the URI counts from 1; the viewer's index counts from 0.
                const int target = page.captured(1).toInt() - 1;
                EXPECT_EQ(view.currentPageIndex(), target)
                    << name << " page " << link.page << " " << link.uri.toStdString();
                // "#page=N&zoom=Z,X,Y": a point of the page that comes to the top-left corner.
                const QRegularExpressionMatch xy =
                    QRegularExpression(QStringLiteral("zoom=[^,]*,([-0-9.]+),([-0-9.]+)$")).match(link.uri);
                if (xy.hasMatch()) {
                    ++placed;
                    // The destination point's position in the viewport: the target page's corner
                    // plus X and Y converted to pixels at the current zoom. If the jump placed
                    // that point at the top-left, the result is near (0, 0).
                    const QPointF corner = QPointF(view.pageBounds(target).topLeft()) +
                                           QPointF(xy.captured(1).toDouble(), xy.captured(2).toDouble()) *
                                               scale * (view.zoomFactor() / 100.0);
                    // An axis passes if the point is within 2 pixels of the start, or if it lies
                    // further along but the scrollbar is already at its maximum and cannot scroll
                    // further.
                    auto atStart = [](double c, QScrollBar* bar) {
                        return std::abs(c) <= 2.0 || (c > 0 && bar->value() == bar->maximum());
                    };
                    EXPECT_TRUE(atStart(corner.x(), view.horizontalScrollBar()))
                        << link.uri.toStdString() << " x " << corner.x();
                    EXPECT_TRUE(atStart(corner.y(), view.verticalScrollBar()))
                        << link.uri.toStdString() << " y " << corner.y();
                }
            }
        }
        // Each document must contribute more than 10 internal links, so a run that skipped nearly
        // everything does not pass.
        EXPECT_GT(internal, 10) << name;
        EXPECT_TRUE(desktop.openedUrls.empty()); // the host handled every address
        std::printf("%s: %d internal (%d with a point) and %d external links checked\n", name, internal,
                    placed, external);
    }
}
