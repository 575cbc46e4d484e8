// The bridge from the engine's outline and links to the viewer's terms.
#include "../pdf/base/PdfTestFileBuilder.h"

#include "pdf/model/PdfDocument.h"
#include "viewer/engine/EngineNavigation.h"
#include "viewer/engine/EnginePage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Stands in for the viewer: each navigation call is logged as a string, and each shown target is
// also kept whole.
class Recorder : public viewer::InteractivityController {
public:
    QStringList calls;
    std::vector<viewer::ViewTarget> targets;
    void goToFirstPage() override { calls << "first"; }
    void goToLastPage() override { calls << "last"; }
    void goToNextPage() override { calls << "next"; }
    void goToPrevPage() override { calls << "prev"; }
    void openUri(const QString& address) override { calls << "uri " + address; }
    void showDocumentPosition(const viewer::ViewTarget& target) override {
        targets.push_back(target);
        calls << (target.isValid() ? QString("show %1").arg(target.pageIndex) : QString("show invalid"));
    }
};

std::string writeFixture(const QTemporaryDir& dir) {
    pdftest::PdfTestFileBuilder b;
    // Two pages, an outline of two top-level items, and two link annotations on the first page.
    b.object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 600 800] >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /Annots [30 0 R 31 0 R] >>");
    b.object(4, "<< /Type /Page /Parent 2 0 R >>");
    b.object(20, "<< /First 21 0 R /Count 2 >>");
    // /Count 1, positive, makes the item open; /F 2 is the bold flag; /C [1 0 0] is red. The
    // escaped parentheses decode to "Chapter (1)".
    b.object(21, "<< /Title (Chapter \\(1\\)) /Next 22 0 R /First 23 0 R /Count 1 /C [1 0 0] /F 2 "
                 "/Dest [4 0 R /XYZ 72 700 1.5] >>");
    b.object(22, "<< /Title (Loop) /A 24 0 R >>");
    b.object(23, "<< /Title (Inner) /Dest [3 0 R /Fit] >>");
    // Actions 24 and 25 name each other through /Next, a cycle that the outline conversion must
    // cut.
    b.object(24, "<< /S /Named /N /LastPage /Next 25 0 R >>");
    b.object(25, "<< /S /URI /URI (https://example.org/) /Next 24 0 R >>");
    // The rectangle's corners are given in reverse order; the link must come out normalized.
    b.object(30, "<< /Subtype /Link /Rect [100 200 10 20] /A << /S /URI /URI (https://example.org/x) >> >>");
    b.object(31, "<< /Subtype /Link /Rect [0 0 5 5] /Dest [4 0 R /FitR 1 2 3 4] >>");
    b.xrefTable("/Root 1 0 R");
    std::string path = dir.filePath("navigation.pdf").toStdString();
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // path is returned.
    std::ofstream(path, std::ios::binary) << b.data();
    return path;
}

} // namespace

TEST(EngineNavigation, OutlineNodesRunTheirOperationsOnTheViewer) {
    QTemporaryDir dir;
    pdf::PdfDocument document;
    document.loadFromFile(writeFixture(dir));
    std::vector<viewer::OutlineNode> nodes = viewer::engineOutline(document);
    // Only the two top-level items; "Inner" is a child of the first.
    ASSERT_EQ(nodes.size(), 2u);
    const viewer::OutlineNode& chapter = nodes[0];
    EXPECT_EQ(chapter.title, "Chapter (1)");
    EXPECT_TRUE(chapter.open);
    EXPECT_TRUE(chapter.bold);
    EXPECT_FALSE(chapter.italic);
    ASSERT_TRUE(chapter.color);
    EXPECT_EQ(*chapter.color, QColor(255, 0, 0));
    // The destination names object 4, the second page, hence index 1.
    EXPECT_EQ(chapter.pageIndex, 1);
    ASSERT_EQ(chapter.children.size(), 1u);
    EXPECT_EQ(chapter.children[0].pageIndex, 0);
    // "Loop" has an action instead of a destination, so it carries no page.
    EXPECT_EQ(nodes[1].pageIndex, -1);
    EXPECT_FALSE(nodes[1].color);

    Recorder recorder;
    ASSERT_TRUE(chapter.operation);
    chapter.operation->execute(recorder);
    ASSERT_EQ(recorder.targets.size(), 1u);
    const viewer::ViewTarget& t = recorder.targets[0];
    EXPECT_EQ(t.mode, viewer::ViewTarget::Mode::XYZ);
    EXPECT_EQ(t.pageIndex, 1);
    EXPECT_EQ(t.x, 72);
    EXPECT_EQ(t.y, 700);
    EXPECT_EQ(t.zoom, 1.5f);

    // The operations stay usable after the document is gone; the /Next cycle ran once each
    // while it was there.
    ASSERT_TRUE(nodes[1].operation);
    Recorder loop;
    nodes[1].operation->execute(loop);
    // Shows an invalid target, then runs LastPage and the URI once each; the /Next back to action
    // 24 is not followed again.
    EXPECT_EQ(loop.calls, (QStringList{"show invalid", "last", "uri https://example.org/"}));
    document.clear();
    Recorder after;
    chapter.operation->execute(after);
    // After clear() the operation still shows page 1, so it holds its target rather than looking
    // it up in the document.
    EXPECT_EQ(after.calls, QStringList{"show 1"});
}

TEST(EngineNavigation, PageLinksInUserSpaceWithHints) {
    QTemporaryDir dir;
    pdf::PdfDocument document;
    document.loadFromFile(writeFixture(dir));
    std::vector<viewer::PageLink> links = viewer::EnginePage(document, 0).links();
    ASSERT_EQ(links.size(), 2u);
    // [100 200 10 20] normalized: from (10,20), 90 wide and 180 high, in user space.
    EXPECT_EQ(links[0].rect, QRectF(10, 20, 90, 180));
    EXPECT_EQ(links[0].hint, "https://example.org/x");
    // Only a URI link gets a hint; a destination link leaves it empty.
    EXPECT_EQ(links[1].hint, "");
    Recorder recorder;
    links[1].operation->execute(recorder);
    ASSERT_EQ(recorder.targets.size(), 1u);
    EXPECT_EQ(recorder.targets[0].mode, viewer::ViewTarget::Mode::FitRectangle);
    // FitR from x 1 to 3 gives width 2.
    EXPECT_EQ(recorder.targets[0].width, 2);
    EXPECT_TRUE(viewer::EnginePage(document, 1).links().empty());
    // A page with no /Annots and a page index past the end both give no links rather than failing.
    EXPECT_TRUE(viewer::EnginePage(document, 9).links().empty());
    pdf::PdfDocument empty;
    EXPECT_TRUE(viewer::engineOutline(empty).empty());
}
