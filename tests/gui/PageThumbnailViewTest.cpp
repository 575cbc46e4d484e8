// The page thumbnails: cell layout, the size and its limits, multiple selection, following the
// page view, and rendering at thumbnail size.
#include "ThumbnailTestSupport.h"
#include "support/Corpus.h"

#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/PdfViewer.h"
#include "viewer/panes/NavigationPane.h"
#include "viewer/panes/ThumbnailsPage.h"

#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace guitest;
using viewer::PageThumbnailView;

namespace {

struct ThumbnailFixture : ::testing::Test {
    std::shared_ptr<FakeDocumentState> state = std::make_shared<FakeDocumentState>();
    std::shared_ptr<RenderLog> log = std::make_shared<RenderLog>();
    std::unique_ptr<PageThumbnailView> view;
    std::unique_ptr<ThumbnailInput> input;

    void SetUp() override {
        view = std::make_unique<PageThumbnailView>();
        view->resize(300, 700);
        view->show();
        input = std::make_unique<ThumbnailInput>(view.get());
    }
    std::shared_ptr<viewer::DocumentSource> makeDocument(int pages, QSizeF size = QSizeF(612, 792)) {
        state->pages.assign(size_t(pages), size);
        auto document = std::make_shared<RecordingDocumentSource>(state, log);
        document->load(QStringLiteral("doc.pdf"), {});
        return document;
    }
    void load(int pages) { view->setDocument(makeDocument(pages)); }
    std::vector<int> numbers() const { return view->selectedPageNumbers(); }
    void sendWheel(int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF pos(150, 100);
        QWheelEvent event(pos, view->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }
};

using Numbers = std::vector<int>;

} // namespace

TEST_F(ThumbnailFixture, CellsPlacePicturesAndCaptionsForPortraitAndLandscapePages) {
    // Area for the picture at a cell edge of s: s - 20 - 10 across, less the caption (10 + text).
    const int text = view->pageCaptionSize().height();
    ASSERT_GT(text, 0);
    struct Case {
        const char* name;
        QSizeF pageSize; // PDF units
        viewer::RotationAngle rotation;
        int cellSize;
        bool widthBound; // the picture fills the area across (else top to bottom)
    };
    using R = viewer::RotationAngle;
    const Case cases[] = {
        {"portrait", {612, 792}, R::Ra0, 160, false},
        {"landscape", {792, 612}, R::Ra0, 160, true},
        {"portrait turned by the view", {612, 792}, R::Plus90, 160, true},
        {"portrait large", {612, 792}, R::Ra0, 1000, false},
        {"long strip", {100, 2000}, R::Ra0, 310, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setThumbnailSize(c.cellSize);
        state->pages.assign(3, c.pageSize);
        auto document = std::make_shared<RecordingDocumentSource>(state, log);
        view->setDocument(document, c.rotation);
        const int areaWidth = c.cellSize - 30;
        const int areaHeight = areaWidth - 10 - text;
        const PageThumbnailView::CellGeometry g = view->cellGeometry(1);

        EXPECT_EQ(g.cell.size(), QSize(c.cellSize, c.cellSize));
        EXPECT_EQ(g.cell.top(), view->cellGeometry(0).cell.bottom() + 1); // stacked without gaps
        if (c.widthBound) {
            EXPECT_EQ(g.image.width(), areaWidth);
            EXPECT_LE(g.image.height(), areaHeight);
        } else {
            EXPECT_EQ(g.image.height(), areaHeight);
            EXPECT_LE(g.image.width(), areaWidth);
        }
        // Proportions kept, with the view rotation applied.
        QSizeF page = c.pageSize;
        if (c.rotation == R::Plus90) page.transpose();
        EXPECT_NEAR(double(g.image.width()) / g.image.height(), page.width() / page.height(), 0.03);
        // Centred across the cell; picture and caption together centred top to bottom.
        EXPECT_LE(std::abs((g.image.left() - g.cell.left()) - (g.cell.right() - g.image.right())), 1);
        const int blockTop = g.image.top() - g.cell.top();
        const int blockBottom = g.cell.bottom() - (g.image.bottom() + 10 + text);
        EXPECT_LE(std::abs(blockTop - blockBottom), 1);
        // Selection frame 10 around the picture, inside the cell; the number under it.
        EXPECT_EQ(g.selection, g.image.adjusted(-10, -10, 10, 10));
        EXPECT_TRUE(g.cell.contains(g.selection));
        EXPECT_EQ(g.caption.top(), g.selection.bottom() + 1);
        EXPECT_LE(std::abs(g.caption.center().x() - g.image.center().x()), 1);
        EXPECT_TRUE(g.cell.contains(g.caption));
    }
}

TEST_F(ThumbnailFixture, SizeStepsStopAtTheLimitsAndTheTrackBarFollows) {
    viewer::ThumbnailsPage page(nullptr);
    PageThumbnailView* thumbs = page.view();
    page.resize(300, 600);
    page.show();
    EXPECT_EQ(thumbs->thumbnailSize(), 160);
    EXPECT_EQ(page.sizeTrackBar()->toolTip(), QStringLiteral("缩放页面缩略图"));

    auto entries = [&] {
        std::vector<std::pair<QString, bool>> result;
        const std::unique_ptr<QMenu> menu = thumbs->createPopupMenu();
        for (QAction* action : menu->actions())
            result.emplace_back(action->text(), action->isEnabled());
        return result;
    };
    using Entries = std::vector<std::pair<QString, bool>>;
    // At the minimum: reducing is off (no rotate or print entries while those cannot be done).
    EXPECT_EQ(entries(),
              (Entries{{QStringLiteral("放大页面缩略图"), true}, {QStringLiteral("减少页面缩略图"), false}}));
    EXPECT_FALSE(page.reduceButton()->isEnabled());
    thumbs->reducePageThumbnails();
    EXPECT_EQ(thumbs->thumbnailSize(), 160);

    thumbs->setThumbnailSize(980);
    EXPECT_EQ(page.sizeTrackBar()->value(), 980);
    thumbs->createPopupMenu()->actions().at(0)->trigger(); // enlarge
    EXPECT_EQ(thumbs->thumbnailSize(), 1000);
    EXPECT_EQ(page.sizeTrackBar()->value(), 1000);
    EXPECT_EQ(entries(),
              (Entries{{QStringLiteral("放大页面缩略图"), false}, {QStringLiteral("减少页面缩略图"), true}}));
    EXPECT_FALSE(page.enlargeButton()->isEnabled());
    EXPECT_TRUE(page.reduceButton()->isEnabled());

    // The track bar drives the size; its line step is one size step.
    page.sizeTrackBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(thumbs->thumbnailSize(), 950);
    page.sizeTrackBar()->setValue(2000);
    EXPECT_EQ(thumbs->thumbnailSize(), 1000);
}

TEST_F(ThumbnailFixture, CtrlWheelChangesTheSizeByOneStepPerNotch) {
    load(10);
    input->clickPage(6); // the current thumbnail stays in view through every size change
    struct Step {
        int delta;
        Qt::KeyboardModifiers mods;
        int size;
    };
    const Step steps[] = {
        {120, Qt::ControlModifier, 210},  {60, Qt::ControlModifier, 210},   {60, Qt::ControlModifier, 260},
        {-120, Qt::ControlModifier, 210}, {-240, Qt::ControlModifier, 160}, {-120, Qt::ControlModifier, 160},
        {120, Qt::ControlModifier, 210},  {120, Qt::ControlModifier, 260},
    };
    for (const Step& s : steps) {
        sendWheel(s.delta, s.mods);
        EXPECT_EQ(view->thumbnailSize(), s.size) << s.delta;
        if (s.mods) {
            EXPECT_TRUE(view->viewport()->rect().intersects(view->cellGeometry(6).image)) << s.delta;
        }
    }
    const int before = view->verticalScrollBar()->value();
    sendWheel(-120, Qt::NoModifier);
    EXPECT_GT(view->verticalScrollBar()->value(), before); // the plain wheel scrolls instead
}

TEST_F(ThumbnailFixture, ClicksSelectSingleAddedAndRangedPages) {
    load(12);
    QSignalSpy changed(view.get(), &PageThumbnailView::selectionChanged);
    input->clickPage(2);
    input->clickPage(6, Qt::ShiftModifier);
    EXPECT_EQ(numbers(), (Numbers{3, 4, 5, 6, 7}));
    input->clickPage(4, Qt::ControlModifier);
    EXPECT_EQ(numbers(), (Numbers{3, 4, 6, 7}));
    input->clickPage(10, Qt::ControlModifier);
    EXPECT_EQ(numbers(), (Numbers{3, 4, 6, 7, 11})); // reported sorted, 1-based
    EXPECT_GE(changed.count(), 4);

    // Shift ranges start at the last page clicked without Shift (here the Ctrl+click on 11).
    input->clickPage(8, Qt::ShiftModifier);
    EXPECT_EQ(numbers(), (Numbers{9, 10, 11}));

    // A right click keeps a selection that holds the page, and replaces one that does not.
    input->clickPage(9, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(numbers(), (Numbers{9, 10, 11}));
    input->clickPage(1, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(numbers(), (Numbers{2}));

    // Beside the cells: Shift keeps the selection, a plain click clears it.
    const QPoint outside(5, 50);
    ASSERT_EQ(view->pageAt(outside), -1);
    input->clickAt(outside, Qt::ShiftModifier);
    EXPECT_EQ(numbers(), (Numbers{2}));
    input->clickAt(outside);
    EXPECT_TRUE(numbers().empty());
    input->clickPage(0);
    EXPECT_EQ(numbers(), (Numbers{1}));
}

TEST_F(ThumbnailFixture, KeysExtendClearAndSelectAll) {
    load(12);
    input->clickPage(3);
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        Numbers expected;
        int focused;
    };
    const Case cases[] = {
        {Qt::Key_Down, Qt::ShiftModifier, {4, 5}, 4},
        {Qt::Key_Down, Qt::ShiftModifier, {4, 5, 6}, 5},
        {Qt::Key_Up, Qt::NoModifier, {5}, 4},
        {Qt::Key_Home, Qt::ShiftModifier, {1, 2, 3, 4, 5}, 0},
        {Qt::Key_End, Qt::ShiftModifier, {5, 6, 7, 8, 9, 10, 11, 12}, 11},
        {Qt::Key_Escape, Qt::NoModifier, {}, 11},
        {Qt::Key_A, Qt::ControlModifier, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 11},
        {Qt::Key_Return, Qt::NoModifier, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 11},
        {Qt::Key_Plus, Qt::KeypadModifier, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 11},
    };
    for (const Case& c : cases) {
        input->key(c.key, c.mods);
        EXPECT_EQ(numbers(), c.expected) << QKeySequence(c.key | c.mods).toString().toStdString();
        EXPECT_EQ(view->focusedPageIndex(), c.focused);
    }
    EXPECT_EQ(view->thumbnailSize(), 160); // keypad plus does not zoom the thumbnails
    // The focused cell is scrolled into view.
    EXPECT_TRUE(view->viewport()->rect().intersects(view->cellGeometry(11).image));
}

TEST_F(ThumbnailFixture, FollowsThePageViewBothWaysWithoutEcho) {
    viewer::PdfViewer pages;
    pages.setDocumentSourceFactory([this] { return std::make_unique<RecordingDocumentSource>(state, log); });
    pages.resize(800, 600);
    pages.show();
    view->setHost(pages.paneHost());
    state->pages.assign(20, QSizeF(612, 792));
    pages.loadFromFile(QStringLiteral("doc.pdf"));
    ASSERT_EQ(view->pageCount(), 20);
    EXPECT_EQ(numbers(), (Numbers{1})); // the page view opens on the first page

    // Page view -> thumbnails: the thumbnail is selected and scrolled into view.
    pages.setCurrentPageIndex(14);
    EXPECT_EQ(numbers(), (Numbers{15}));
    EXPECT_EQ(view->focusedPageIndex(), 14);
    EXPECT_TRUE(view->viewport()->rect().contains(view->cellGeometry(14).image));

    // Thumbnails -> page view; the page view's answer does not undo a range selection.
    input->clickPage(3);
    EXPECT_EQ(pages.currentPageIndex(), 3);
    input->clickPage(7, Qt::ShiftModifier);
    EXPECT_EQ(pages.currentPageIndex(), 7);
    EXPECT_EQ(numbers(), (Numbers{4, 5, 6, 7, 8}));
    input->key(Qt::Key_Down);
    EXPECT_EQ(pages.currentPageIndex(), 8);
    EXPECT_EQ(numbers(), (Numbers{9}));

    // Hidden thumbnails stay; shown again, they catch up with the page view.
    view->hide();
    pages.setCurrentPageIndex(17);
    EXPECT_EQ(numbers(), (Numbers{9}));
    view->show();
    EXPECT_EQ(numbers(), (Numbers{18}));

    // Turning the page view turns the pictures; the selection and the size stay.
    view->setThumbnailSize(210);
    pages.rotateClockwise();
    EXPECT_EQ(view->pageSize100(0), QSize(1056, 816));
    EXPECT_EQ(numbers(), (Numbers{18}));

    // A new document: selection cleared (then the first page), size kept; closing empties the view.
    pages.loadFromFile(QStringLiteral("other.pdf"));
    EXPECT_EQ(numbers(), (Numbers{1}));
    EXPECT_EQ(view->thumbnailSize(), 210);
    EXPECT_EQ(view->pageSize100(0), QSize(816, 1056));
    pages.clear();
    EXPECT_EQ(view->pageCount(), 0);
    EXPECT_TRUE(numbers().empty());
    view->setHost(nullptr);
}

TEST_F(ThumbnailFixture, PicturesRenderAtThumbnailSizeForTheCellsInView) {
    load(60);
    ASSERT_TRUE(settleThumbnails(*view));
    // 700 pixels of 160-pixel cells: cells 0..4 in view, one more after.
    EXPECT_EQ(view->firstVisiblePage(), 0);
    EXPECT_EQ(view->lastVisiblePage(), 4);
    EXPECT_TRUE(view->cache().inWindow(5));
    EXPECT_FALSE(view->cache().inWindow(6));
    EXPECT_EQ(log->count(), 6u);
    // Each picture is drawn at its own small size, never at the page's full size.
    const PageThumbnailView::CellGeometry g = view->cellGeometry(0);
    EXPECT_LT(log->maxDpi(), 96.0 * 0.2);
    const QImage bitmap = view->cache().find(0)->bitmap;
    EXPECT_LE(std::abs(bitmap.width() - g.image.width()), 1);
    EXPECT_LE(std::abs(bitmap.height() - g.image.height()), 1);

    // A larger size waits for the delay, then renders again at the new scale.
    view->setThumbnailSize(460);
    EXPECT_TRUE(view->isSizeChanging());
    ASSERT_TRUE(settleThumbnails(*view));
    const QImage larger = view->cache().find(view->firstVisiblePage())->bitmap;
    EXPECT_LE(std::abs(larger.width() - view->cellGeometry(view->firstVisiblePage()).image.width()), 1);
    EXPECT_LT(log->maxDpi(), 96.0 * 0.5);
}

TEST_F(ThumbnailFixture, UnrenderedThumbnailsAskTheViewersHostForAPlaceholder) {
    viewer::PdfViewer pages;
    pages.setDocumentSourceFactory([this] { return std::make_unique<RecordingDocumentSource>(state, log); });
    pages.resize(600, 400);
    state->blockRenders = true; // no picture is ever ready
    state->pages.assign(4, QSizeF(792, 612));
    view->setHost(pages.paneHost());
    pages.loadFromFile(QStringLiteral("doc.pdf"));
    std::vector<viewer::PreRenderPageInfo> asked;
    QObject::connect(&pages, &viewer::PdfViewer::customDrawPreRenderPageThumbnail,
                     [&](QPainter* painter, const viewer::PreRenderPageInfo& info, bool* done) {
                         asked.push_back(info);
                         painter->fillRect(info.bounds, Qt::green);
                         *done = true;
                     });
    const QImage shot = view->viewport()->grab().toImage();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().pageIndex, 0);
    const PageThumbnailView::CellGeometry g = view->cellGeometry(0);
    EXPECT_EQ(asked.front().bounds, g.image);
    EXPECT_DOUBLE_EQ(asked.front().scale, g.scale);
    EXPECT_EQ(shot.pixelColor(g.image.center()), QColor(Qt::green));
    state->blockRenders = false;
    view->setHost(nullptr);
}

TEST(ThumbnailRealDocument, EnginePicturesShowThePages) {
    const QString path = QStringLiteral(CALV_CORPUS_DIR "/cjk-lshort-zh-cn-126p.pdf");
    if (!QFile::exists(path)) CALV_CORPUS_UNAVAILABLE() << "corpus file missing: " << path.toStdString();
    viewer::PdfViewer pages;
    pages.setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
    pages.resize(700, 500);
    pages.show();
    PageThumbnailView thumbs;
    thumbs.resize(300, 500);
    thumbs.show();
    thumbs.setHost(pages.paneHost());
    pages.loadFromFile(path);
    ASSERT_EQ(thumbs.pageCount(), 126);
    pages.setCurrentPageIndex(40);
    ASSERT_TRUE(settleThumbnails(thumbs));
    EXPECT_EQ(thumbs.selectedPageNumbers(), std::vector<int>{41});
    // The picture of a text page has both paper and ink in it.
    const QImage picture = thumbs.cache().find(40)->bitmap;
    int dark = 0, light = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int gray = qGray(picture.pixel(x, y));
            dark += gray < 128;
            light += gray > 200;
        }
    EXPECT_GT(dark, 0);
    EXPECT_GT(light, picture.width() * picture.height() / 2);
    thumbs.setHost(nullptr);
}

TEST_F(ThumbnailFixture, TheNavigationPaneOpensOnTheThumbnailsFirst) {
    viewer::PdfViewer pages;
    pages.setDocumentSourceFactory([this] { return std::make_unique<RecordingDocumentSource>(state, log); });
    pages.resize(1000, 700);
    pages.show();
    viewer::NavigationPaneOptions options = pages.optionsNavigationPane();
    options.visible = true;
    pages.setOptionsNavigationPane(options);
    state->pages.assign(8, QSizeF(612, 792));
    pages.loadFromFile(QStringLiteral("doc.pdf")); // no outline, no attachments

    viewer::NavigationPane* pane = pages.navigationPane();
    using K = viewer::NavigationPageKind;
    EXPECT_EQ(pane->visiblePages(), std::vector<K>{K::Thumbnails});
    auto* page = qobject_cast<viewer::ThumbnailsPage*>(pane->page(K::Thumbnails));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->caption(), QStringLiteral("页面缩略图"));
    PageThumbnailView* thumbs = page->view();
    EXPECT_FALSE(thumbs->isVisible()); // the pane starts minimised

    // Hidden thumbnails neither follow nor render; opened, they show the page view's page.
    pages.setCurrentPageIndex(5);
    // Let the page view finish its own renders first: the thumbnails would have run meanwhile.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pages.queuedRenderCount() == 0 && pages.activeRenderTaskCount() == 0; }, 20000));
    EXPECT_TRUE(thumbs->selectedPages().empty());
    EXPECT_EQ(log->countBelow(30.0), 0u);
    pane->pageButtonClick(K::Thumbnails);
    ASSERT_TRUE(thumbs->isVisible());
    EXPECT_EQ(thumbs->pageCount(), 8);
    EXPECT_EQ(thumbs->selectedPageNumbers(), std::vector<int>{6});
    ASSERT_TRUE(settleThumbnails(*thumbs));
    EXPECT_GT(log->countBelow(30.0), 0u);

    ThumbnailInput click(thumbs);
    click.clickPage(2);
    EXPECT_EQ(pages.currentPageIndex(), 2);
    pages.clear();
    EXPECT_EQ(thumbs->pageCount(), 0);
}
