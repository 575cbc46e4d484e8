// The page view: zoom limits, rotation, the current page, background rendering into the cache,
// the second level, and cancelling renders when pages leave or the view goes away.
#include "GuiTestSupport.h"

#include "viewer/pageview/ClickCounter.h"
#include "viewer/pageview/PdfViewer.h"
#include "viewer/render/PageCacheStorage.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

using namespace guitest;

namespace {

struct PdfViewerFixture : ::testing::Test {
    std::shared_ptr<FakeDocumentState> state = std::make_shared<FakeDocumentState>();
    std::unique_ptr<viewer::PdfViewer> view;

    void SetUp() override {
        view = std::make_unique<viewer::PdfViewer>();
        view->setDocumentSourceFactory(fakeFactory(state));
        view->resize(900, 700);
        view->setPageLayout(viewer::PageLayout::SinglePageContinuous);
        view->show();
    }
    void load(int pages) {
        state->pages.assign(size_t(pages), QSizeF(612, 792));
        view->loadFromFile(QStringLiteral("doc.pdf"));
    }
    bool cached(int page) {
        const auto* item = view->cache().find(page);
        return item && !item->bitmap.isNull();
    }
    // Waits until every page of the cache window is rendered (the timeout only guards a hang).
    bool settle() {
        return QTest::qWaitFor(
            [&] {
                if (view->queuedRenderCount() > 0 || view->activeRenderTaskCount() > 0 ||
                    view->isDocumentZooming())
                    return false;
                for (const auto& entry : view->cache().window())
                    if (!cached(entry.first)) return false;
                return true;
            },
            20000);
    }
    void sendWheel(int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF pos(10, 10);
        QWheelEvent event(pos, view->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }
};

} // namespace

TEST_F(PdfViewerFixture, ZoomFactorStaysWithinLimits) {
    load(2);
    struct Case {
        int set;
        int expected;
    };
    for (const Case& c : {Case{5, 10}, Case{900, 500}, Case{250, 250}, Case{10, 10}}) {
        view->setZoomFactor(c.set);
        EXPECT_EQ(view->zoomFactor(), c.expected) << c.set;
    }
    view->setZoomFactor(495);
    view->zoomIn();
    EXPECT_EQ(view->zoomFactor(), 500);
    EXPECT_FALSE(view->canZoomIn());
    view->setZoomFactor(15);
    view->zoomOut();
    EXPECT_EQ(view->zoomFactor(), 10);
    EXPECT_FALSE(view->canZoomOut());
}

TEST_F(PdfViewerFixture, RenderDelayIsClamped) {
    for (auto [set, expected] : {std::pair{10, 50}, std::pair{5000, 1000}, std::pair{100, 100}}) {
        view->setRenderContentDelay(set);
        EXPECT_EQ(view->renderContentDelay(), expected) << set;
    }
}

TEST_F(PdfViewerFixture, RotationsCycleAndSwapPageSizes) {
    state->pages = {QSizeF(600, 300)};
    view->loadFromFile(QStringLiteral("wide.pdf"));
    EXPECT_EQ(view->pageSize100(0), QSize(800, 400));
    using R = viewer::RotationAngle;
    const R clockwise[] = {R::Minus90, R::Ra180, R::Plus90, R::Ra0};
    for (R expected : clockwise) {
        view->rotateClockwise();
        EXPECT_EQ(view->rotationAngle(), expected);
    }
    const R counter[] = {R::Plus90, R::Ra180, R::Minus90, R::Ra0};
    for (R expected : counter) {
        view->rotateCounterclockwise();
        EXPECT_EQ(view->rotationAngle(), expected);
    }
    view->rotateClockwise();
    EXPECT_EQ(view->pageSize100(0), QSize(400, 800));
    // A new document starts unrotated.
    view->loadFromFile(QStringLiteral("again.pdf"));
    EXPECT_EQ(view->rotationAngle(), R::Ra0);
}

TEST_F(PdfViewerFixture, VisiblePagesAreRenderedIntoTheCache) {
    load(20);
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->firstVisiblePage(), 0);
    // The window: visible pages plus one row after (no row before the first page).
    const int last = view->lastVisiblePage();
    EXPECT_TRUE(cached(0));
    EXPECT_TRUE(cached(last + 1));
    EXPECT_FALSE(view->cache().inWindow(last + 2));
    // The bitmap has the page's size at 100 percent (816 x 1056 for a Letter page at 96 dpi).
    const QImage bitmap = view->cache().find(0)->bitmap;
    EXPECT_EQ(bitmap.deviceIndependentSize().toSize(), QSize(816, 1056));
    EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32_Premultiplied);
}

TEST_F(PdfViewerFixture, PageScrolledOutAndBackComesFromTheSecondLevel) {
    load(20);
    ASSERT_TRUE(settle());
    const int rendersAtTop = state->renderCalls.load();
    view->setCurrentPageIndex(10);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(view->cache().inWindow(0));
    EXPECT_FALSE(view->cache().secondLevelBitmap(0).isNull());
    const int rendersInMiddle = state->renderCalls.load();
    EXPECT_GT(rendersInMiddle, rendersAtTop);
    view->setCurrentPageIndex(0);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(cached(0));
    EXPECT_EQ(state->renderCalls.load(), rendersInMiddle); // nothing rendered again
}

TEST_F(PdfViewerFixture, ZoomWaitsForTheDelayThenRendersAtTheNewFactor) {
    load(5);
    ASSERT_TRUE(settle());
    view->setZoomFactor(50);
    EXPECT_TRUE(view->isDocumentZooming());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(view->isDocumentZooming());
    EXPECT_EQ(view->cache().find(0)->factor, 0.5f);
    EXPECT_EQ(view->cache().find(0)->bitmap.deviceIndependentSize().toSize(), QSize(408, 528));
}

TEST_F(PdfViewerFixture, ScrollingAwayCancelsARenderUnderWay) {
    state->blockRenders = true;
    load(40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->renderStarted.load() > 0; }, 20000));
    view->setCurrentPageIndex(30); // page 0 leaves the window while it renders
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->cancelledRenders.load() > 0; }, 20000));
    state->blockRenders = false;
    ASSERT_TRUE(settle());
    EXPECT_TRUE(cached(30));
    EXPECT_FALSE(view->cache().inWindow(0));
}

TEST_F(PdfViewerFixture, ClearingOrDestroyingWhileRenderingCancelsAndWaits) {
    state->blockRenders = true;
    load(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->renderStarted.load() > 0; }, 20000));
    view->clear(); // returns only after the render stopped; the document is gone
    EXPECT_EQ(state->cancelledRenders.load(), 1);
    EXPECT_EQ(state->alive.load(), 0);
    EXPECT_FALSE(view->isDocumentLoaded());

    load(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->renderStarted.load() > 1; }, 20000));
    view.reset();
    EXPECT_EQ(state->cancelledRenders.load(), 2);
    EXPECT_EQ(state->alive.load(), 0);
    QTest::qWait(20); // a late completion must find nothing to touch
}

TEST_F(PdfViewerFixture, CtrlWheelZoomsPerNotchAndPlainWheelScrolls) {
    load(10);
    sendWheel(120, Qt::ControlModifier);
    EXPECT_EQ(view->zoomFactor(), 110);
    sendWheel(60, Qt::ControlModifier); // half a notch: nothing yet
    EXPECT_EQ(view->zoomFactor(), 110);
    sendWheel(60, Qt::ControlModifier);
    EXPECT_EQ(view->zoomFactor(), 120);
    sendWheel(0, Qt::ControlModifier);
    EXPECT_EQ(view->zoomFactor(), 120);
    sendWheel(-120, Qt::ControlModifier);
    EXPECT_EQ(view->zoomFactor(), 110);
    const int top = view->verticalScrollBar()->value();
    sendWheel(-120, Qt::NoModifier);
    EXPECT_GT(view->verticalScrollBar()->value(), top);
    EXPECT_EQ(view->zoomFactor(), 110);
}

TEST_F(PdfViewerFixture, KeysNavigatePagesAndZoom) {
    load(10);
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(view->currentPageIndex(), 1);
    QTest::keyClick(view.get(), Qt::Key_End);
    EXPECT_EQ(view->currentPageIndex(), 9);
    QTest::keyClick(view.get(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(view->currentPageIndex(), 8);
    QTest::keyClick(view.get(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(view->zoomFactor(), 110);
    QTest::keyClick(view.get(), Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier);
    EXPECT_EQ(view->rotationAngle(), viewer::RotationAngle::Minus90);
}

TEST_F(PdfViewerFixture, ScrollingChangesTheCurrentPage) {
    load(10);
    QSignalSpy spy(view.get(), &viewer::PdfViewer::selectedPageChanged);
    const QRect page3 = view->pageBounds(3);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + page3.top());
    EXPECT_EQ(view->currentPageIndex(), 3);
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(spy.last().at(0).toInt(), 3);
}

TEST_F(PdfViewerFixture, FitModesAndPagesWithoutSize) {
    state->pages = {QSizeF(0, 0), QSizeF(612, 792), QSizeF(0, 500)};
    view->loadFromFile(QStringLiteral("odd.pdf"));
    EXPECT_EQ(view->pageSize100(0), QSize(1, 1));
    view->setZoomMode(viewer::ZoomMode::PageWidth);
    const int fit = view->zoomFactor();
    EXPECT_GE(fit, 10);
    EXPECT_LE(fit, 500);
    EXPECT_LE(view->pageBounds(1).width(), view->viewport()->width());
    view->setZoomMode(viewer::ZoomMode::Pages);
    EXPECT_LE(view->zoomFactor(), fit);
    view->setZoomFactor(view->zoomFactor() + 1);
    EXPECT_EQ(view->zoomMode(), viewer::ZoomMode::None);

    state->pages = {QSizeF(0, 0)};
    view->loadFromFile(QStringLiteral("empty-box.pdf"));
    view->setZoomMode(viewer::ZoomMode::PageWidth);
    EXPECT_EQ(view->zoomFactor(), 500); // a one-pixel page fits at the largest factor
    ASSERT_TRUE(settle());
}

TEST_F(PdfViewerFixture, OnePageDocumentNeverPacks) {
    load(1);
    ASSERT_TRUE(settle());
    // Once the queue stops stepping nothing more is packed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isRenderQueueIdle(); }, 20000));
    EXPECT_EQ(state->packCalls.load(), 0);
    load(30);
    ASSERT_TRUE(settle());
    view->goToLastPage();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->packCalls.load() > 0; }, 20000));
}

TEST(PageCacheStorage, SecondLevelEvictsOldestDownToThreeQuarters) {
    const QImage bitmap(100, 100, QImage::Format_ARGB32_Premultiplied); // 40,054 bytes as a BMP
    const qint64 cost = viewer::PageCacheStorage::bitmapCost(bitmap);
    viewer::PageCacheStorage cache(cost * 4); // room for four
    for (int page = 0; page < 4; ++page)
        cache.addToSecondLevel(page, bitmap, 1.0f);
    EXPECT_EQ(cache.secondLevelCount(), 4);
    cache.addToSecondLevel(4, bitmap, 1.0f); // over the limit: down to three quarters (3 bitmaps)
    EXPECT_EQ(cache.secondLevelCount(), 3);
    EXPECT_TRUE(cache.secondLevelBitmap(0).isNull());
    EXPECT_TRUE(cache.secondLevelBitmap(1).isNull());
    EXPECT_FALSE(cache.secondLevelBitmap(4).isNull());
    EXPECT_LE(cache.secondLevelSize(), cost * 3);

    // Taking a page back needs the same factor and moves it into the first level.
    cache.setWindow({{4, 1.0f}, {3, 2.0f}});
    EXPECT_FALSE(cache.takeFromSecondLevel(3, 2.0f));
    EXPECT_TRUE(cache.takeFromSecondLevel(4, 1.0f));
    EXPECT_NE(cache.find(4), nullptr);
    EXPECT_TRUE(cache.secondLevelBitmap(4).isNull());
    // Leaving the window sends it back.
    EXPECT_EQ(cache.setWindow({}), std::vector<int>{4});
    EXPECT_FALSE(cache.secondLevelBitmap(4).isNull());

    cache.setCacheVisiblePagesOnly(true);
    EXPECT_EQ(cache.secondLevelCount(), 0);
    cache.addToSecondLevel(7, bitmap, 1.0f);
    EXPECT_EQ(cache.secondLevelCount(), 0);
}

TEST(ClickCounter, CountsQuickClicksAtOnePlaceUpToFour) {
    struct Press {
        quint64 time;
        QPoint position;
        Qt::MouseButton button;
        int expected;
    };
    viewer::ClickCounter counter(400, 4);
    const Press presses[] = {
        {1000, {10, 10}, Qt::LeftButton, 1},
        {1300, {11, 10}, Qt::LeftButton, 2}, // within the interval and the distance
        {1600, {12, 11}, Qt::LeftButton, 3},
        {1900, {10, 12}, Qt::LeftButton, 4},
        {2100, {10, 10}, Qt::LeftButton, 1},  // after four, a new series
        {2600, {10, 10}, Qt::LeftButton, 1},  // too late
        {2700, {30, 10}, Qt::LeftButton, 1},  // too far
        {2800, {30, 10}, Qt::RightButton, 1}, // another button
        {2900, {30, 10}, Qt::RightButton, 2},
        {100, {30, 10}, Qt::RightButton, 1}, // a timestamp from before never continues a series
    };
    for (const Press& p : presses)
        EXPECT_EQ(counter.press(p.time, p.position, p.button), p.expected) << "at " << p.time;
}

TEST_F(PdfViewerFixture, ViewerCountsClicksFromEventTimestamps) {
    load(2);
    auto press = [&](quint64 time) {
        const QPointF pos(100, 100);
        QMouseEvent down(QEvent::MouseButtonPress, pos, view->viewport()->mapToGlobal(pos), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        down.setTimestamp(time);
        QApplication::sendEvent(view->viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, pos, view->viewport()->mapToGlobal(pos), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        up.setTimestamp(time + 10);
        QApplication::sendEvent(view->viewport(), &up);
        return view->lastClickCount();
    };
    EXPECT_EQ(press(5000), 1);
    EXPECT_EQ(press(5100), 2);
    EXPECT_EQ(press(5200), 3);
    EXPECT_EQ(press(9000), 1);
}

TEST_F(PdfViewerFixture, HandToolDragsTheViewAlong) {
    load(10);
    view->setHandTool(true);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::OpenHandCursor);
    const int top = view->verticalScrollBar()->value();
    auto send = [&](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, view->viewport()->mapToGlobal(pos), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    send(QEvent::MouseButtonPress, QPointF(200, 400), Qt::LeftButton);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::ClosedHandCursor);
    send(QEvent::MouseMove, QPointF(200, 250), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(200, 250), Qt::NoButton);
    EXPECT_EQ(view->verticalScrollBar()->value(), top + 150);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::OpenHandCursor);
}

// Every page's size and every gap is rounded to whole pixels at each zoom, so the layout does not
// scale as a whole: deep in a long document the place at the anchor must still stay where it
// was, to the pixel. Commands keep the top of the view, the mouse wheel the point under the mouse.
TEST_F(PdfViewerFixture, ZoomKeepsThePlaceAtItsAnchorToThePixelDeepInALongDocument) {
    load(4000);
    view->setZoomStep(8);
    const QPoint top(view->viewport()->width() / 2, 0);
    const QPoint mouse(300, 250);
    auto wheelAt = [&](QPoint pos, int delta) {
        QWheelEvent event(pos, view->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    };
    const struct {
        const char* name;
        int page;
        QPoint anchor;
        std::function<void()> zoom;
    } cases[] = {
        {"zoom in on the first page", 0, top, [&] { view->zoomIn(); }},
        {"zoom in twice on page 2001", 2000, top,
         [&] {
             view->zoomIn();
             view->zoomIn();
         }},
        {"zoom out on page 2001", 2000, top, [&] { view->zoomOut(); }},
        {"400 percent on page 3000", 2999, top, [&] { view->setZoomFactor(400); }},
        {"zoom in on the last page", 3999, top, [&] { view->zoomIn(); }},
        {"wheel on page 2001", 2000, mouse, [&] { wheelAt(mouse, 120); }},
        {"wheel twice on the last page", 3999, mouse,
         [&] {
             wheelAt(mouse, 120);
             wheelAt(mouse, 120);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->setZoomFactor(100);
        view->setCurrentPageIndex(c.page);
        // A little into the page, so the anchor lies on it.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 123);
        QPointF user;
        const int page = view->viewportToPage(c.anchor, user);
        ASSERT_EQ(page, c.page);
        c.zoom();
        ASSERT_NE(view->zoomFactor(), 100);
        const QPointF now = QPointF(view->pageBounds(page).topLeft()) + view->pageGeometry(page).toView(user);
        EXPECT_NEAR(now.x(), c.anchor.x(), 1.0);
        EXPECT_NEAR(now.y(), c.anchor.y(), 1.0);
        EXPECT_EQ(view->currentPageIndex(), c.page);
    }
}

// At 400 percent and above a few page bitmaps fill the second level: the stale pictures of the
// pages in view must still be there to stretch while the new renders run, at every step.
TEST_F(PdfViewerFixture, AtHighZoomThePagesInViewShowTheirStalePictureWhileTheyRenderAgain) {
    load(10);
    for (const int from : {400, 492}) {
        SCOPED_TRACE(from);
        view->setZoomFactor(from);
        view->setCurrentPageIndex(5);
        ASSERT_TRUE(settle());
        state->blockRenders = true;
        const int started = state->renderStarted.load();
        view->zoomIn();
        // The delay has passed and the first render at the new factor hangs: the pages are drawn
        // from what the cache still holds.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !view->isDocumentZooming() && state->renderStarted.load() > started; }, 20000));
        const QImage shot = view->viewport()->grab().toImage();
        for (int page = view->firstVisiblePage(); page <= view->lastVisiblePage(); ++page) {
            const QRect shown = view->pageBounds(page).intersected(view->viewport()->rect());
            ASSERT_FALSE(shown.isEmpty());
            const QRgb pixel = shot.pixel(shown.center()) & 0xFFFFFF;
            EXPECT_NE(pixel, 0xFFFFFFu) << "page " << page << " is white";
            EXPECT_EQ(pixel, QColor::fromHsv((page * 40) % 360, 200, 200).rgb() & 0xFFFFFF)
                << "page " << page;
        }
        state->blockRenders = false;
    }
}

TEST(PageCacheStorage, StalePicturesOfPagesInTheWindowOutlastTheLimit) {
    const QImage bitmap(100, 100, QImage::Format_ARGB32_Premultiplied);
    const qint64 cost = viewer::PageCacheStorage::bitmapCost(bitmap);
    viewer::PageCacheStorage cache(cost * 2); // two pictures fill it
    cache.addToSecondLevel(1, bitmap, 1.0f);  // a page long out of view
    cache.setWindow({{5, 1.0f}, {6, 1.0f}, {7, 1.0f}});
    for (int page : {5, 6, 7})
        ASSERT_TRUE(cache.store(page, bitmap, 1.0f));
    // A zoom step: the window at the new factor, each page's picture moved aside to be stretched.
    cache.setWindow({{5, 1.1f}, {6, 1.1f}, {7, 1.1f}});
    for (int page : {6, 5, 7})
        cache.moveToSecondLevel(page);
    for (int page : {5, 6, 7})
        EXPECT_FALSE(cache.secondLevelBitmap(page).isNull()) << page;
    EXPECT_TRUE(cache.secondLevelBitmap(1).isNull());
    // The new render replaces the stale picture, which then leaves the second level.
    ASSERT_TRUE(cache.store(6, bitmap, 1.1f));
    EXPECT_TRUE(cache.secondLevelBitmap(6).isNull());
    // Out of the window, the limit holds again.
    cache.setWindow({});
    EXPECT_LE(cache.secondLevelSize(), cost * 2);
}
