// Links and destinations in the page view: where a PDF point lands on the screen, showing a
// destination, clicking and tabbing through links, opening addresses safely, and the history of
// views that the previous / next view commands walk.
#include "GuiTestSupport.h"

#include "app/AboutWindow.h"
#include "app/ViewerWindow.h"
#include "viewer/base/PageGeometry.h"
#include "viewer/pageview/PdfViewer.h"
#include "viewer/pageview/ViewStateHistory.h"

#include <QAction>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace guitest;
using viewer::PdfViewer;
using viewer::ViewTarget;

namespace {

// Builds an XYZ target for the page; pass U for any coordinate or zoom that should stay unset.
ViewTarget xyz(int page, float x, float y, float zoom) {
    ViewTarget t;
    t.mode = ViewTarget::Mode::XYZ;
    t.pageIndex = page;
    t.x = x;
    t.y = y;
    t.zoom = zoom;
    return t;
}

// Starts from an XYZ target at (72, 720) with unset zoom and then swaps the mode, so Fit-style
// targets still carry a point and a test can show that the mode, not the point, decides the
// placement.
ViewTarget withMode(ViewTarget::Mode mode, int page) {
    ViewTarget t = xyz(page, 72, 720, ViewTarget::kUnset);
    t.mode = mode;
    return t;
}

// Short alias used throughout the case tables for an unset left, top or zoom.
constexpr float U = ViewTarget::kUnset;

// Each test gets a fresh 900 x 700 viewer in single-page continuous layout that reads its document
// from the shared FakeDocumentState, so a test fills pages, crop boxes and links in state before
// calling load.
struct NavigationFixture : ::testing::Test {
    std::shared_ptr<FakeDocumentState> state = std::make_shared<FakeDocumentState>();
    std::unique_ptr<PdfViewer> view;
    // Clock the view history reads through the lambda below; tests move it only by advance(), so
    // the time gaps that decide merging are exact.
    QDateTime now{QDate(2026, 5, 4), QTime(10, 0)};
    // Timestamps of synthetic mouse events; each event adds 1000 to it.
    quint64 eventTime = 100000;

    void SetUp() override {
        view = std::make_unique<PdfViewer>();
        view->setDocumentSourceFactory(fakeFactory(state));
        // The lambda captures this and returns now at each call, so a later advance() changes what
        // the history sees without setting the clock again.
        view->setViewHistoryClock([this] { return now; });
        view->resize(900, 700);
        view->setPageLayout(viewer::PageLayout::SinglePageContinuous);
        view->show();
    }
    void load(int pages) {
        // Every page is 612 x 792 points; loading again reads the fake state afresh, which tests
        // use to start a new history and a new round of link reads.
        state->pages.assign(size_t(pages), QSizeF(612, 792));
        view->loadFromFile(QStringLiteral("doc.pdf"));
    }
    QScrollBar* hbar() { return view->horizontalScrollBar(); }
    QScrollBar* vbar() { return view->verticalScrollBar(); }
    QPoint scroll() { return {hbar()->value(), vbar()->value()}; }
    // Where a point of a page's user space is in the viewport.
    QPointF onScreen(int page, QPointF user) {
        // Adds the page's top-left corner in the viewport to the point mapped through that page's
        // geometry, which already accounts for crop box, rotations and zoom.
        return QPointF(view->pageBounds(page).topLeft()) + view->pageGeometry(page).toView(user);
    }
    // The coordinate is at the start of the viewport, or the scroll bar could go no further.
    static bool atStartAsFarAsPossible(double coordinate, QScrollBar* bar) {
        // A coordinate within one pixel of zero passes; a positive one passes only when the bar is
        // at its maximum, so scrolling could not bring it closer; a negative one never passes.
        return std::abs(coordinate) <= 1.0 || (coordinate > 1.0 && bar->value() == bar->maximum());
    }
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
        // A release reports no buttons held, while press and move report the given button as held.
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        // The global position comes from mapping through the viewport, so hover and tooltip code
        // sees a consistent pair of positions.
        QMouseEvent event(type, QPointF(pos), QPointF(view->viewport()->mapToGlobal(pos)), button, buttons,
                          Qt::NoModifier);
        event.setTimestamp(eventTime += 1000); // far apart: never a double click
        QApplication::sendEvent(view->viewport(), &event);
    }
    void click(QPoint press, QPoint release, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, press, button);
        // A move is sent only when the positions differ, so a plain click is just a press and a
        // release.
        if (release != press) mouse(QEvent::MouseMove, release, button);
        mouse(QEvent::MouseButtonRelease, release, button);
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, k, modifiers);
        // Key events go to the view itself, while mouse events go to its viewport.
        QApplication::sendEvent(view.get(), &event);
    }
    void advance(int ms) { now = now.addMSecs(ms); }
};

} // namespace

// The page's /Rotate turns clockwise and the view counts counter-clockwise, so view -90 equals
// /Rotate 90 and the pairs reduce to four net turns: 90 plus view 90 cancel to upright, 270 plus
// view 180 leaves 90 (quarter), 90 plus view -90 gives 180 (half), and -90 and 450 act as 270 and
// 90.
TEST(PageGeometry, LinkRectangleFollowsPageAndViewRotation) {
    // A 200 x 100 crop box whose lower-left corner is at (10, 20); the link lies 20..60 to the
    // right of it and 20..40 above it.
    const QRectF crop(10, 20, 200, 100);
    // Built from two corners in PDF space, where y grows upward; upright, its top lies 120 - 60 =
    // 60 below the crop box's top, hence upright (20, 60, 40, 20).
    const QRectF link(QPointF(30, 40), QPointF(70, 60));
    const QRectF upright(20, 60, 40, 20), quarter(20, 20, 20, 40), half(140, 20, 40, 20),
        threeQuarters(60, 140, 20, 40);
    struct Case {
        int pageRotate;
        int viewRotation; // counter-clockwise, as the view counts
        QRectF expected;
    };
    const Case cases[] = {
        {0, 0, upright},     {90, 0, quarter},       {180, 0, half},          {270, 0, threeQuarters},
        {0, -90, quarter},   {0, 90, threeQuarters}, {0, 180, half},          {90, 90, upright},
        {270, 180, quarter}, {90, -90, half},        {-90, 0, threeQuarters}, {450, 0, quarter},
        {45, 0, upright}, // not a multiple of 90: shown upright
    };
    for (const Case& c : cases) {
        // Scale 1.0 makes view units equal to PDF points, so the expected rectangles can be
        // written in points.
        const viewer::PageGeometry geometry(crop, c.pageRotate, c.viewRotation, 1.0);
        EXPECT_EQ(geometry.toView(link), c.expected)
            << "/Rotate " << c.pageRotate << " view " << c.viewRotation;
        // The whole crop box fills the picture exactly.
        EXPECT_EQ(geometry.toView(crop), QRectF(QPointF(0, 0), geometry.size()))
            << c.pageRotate << " " << c.viewRotation;
        // A point of the picture goes back to where it came from (selections are made by it).
        const QPointF back = geometry.toUser(geometry.toView(QPointF(30, 60)));
        EXPECT_NEAR(back.x(), 30, 1e-9) << c.pageRotate << " " << c.viewRotation;
        EXPECT_NEAR(back.y(), 60, 1e-9) << c.pageRotate << " " << c.viewRotation;
    }
    // At scale 2 the quarter-turn result (20, 20, 20, 40) doubles to (40, 40, 40, 80).
    EXPECT_EQ(viewer::PageGeometry(crop, 90, 0, 2.0).toView(link), QRectF(40, 40, 40, 80));
}

// Page 1 has a 400 x 300 crop box at (50, 50) and /Rotate 90; the link at (100, 100, 50, 20) is
// hit-tested through all four view rotations.
TEST_F(NavigationFixture, LinksOnRotatedPagesAreHitWhereTheyAreDrawn) {
    state->pages.assign(2, QSizeF());
    state->cropBoxes = {QRectF(0, 0, 612, 792), QRectF(50, 50, 400, 300)};
    state->rotations = {0, 90};
    auto op = uriOperation(QStringLiteral("https://example.com/"));
    state->links[1] = {{QRectF(100, 100, 50, 20), QString(), op}};
    view->loadFromFile(QStringLiteral("rotated.pdf"));
    for (int turn = 0; turn < 4; ++turn) {
        // Page 1 is made current again on each turn so it stays in view after the rotation changes
        // the layout.
        view->setCurrentPageIndex(1);
        const QPointF centre = onScreen(1, QPointF(125, 110));
        // The page picture has the crop box's size turned by the page's and the view's rotation.
        EXPECT_NEAR(view->pageGeometry(1).size().width(), view->pageBounds(1).width(), 1.0);
        EXPECT_NEAR(view->pageGeometry(1).size().height(), view->pageBounds(1).height(), 1.0);
        // LinkRef is the page index and the link's position in that page's list; (125, 110) is the
        // link's centre in user space.
        EXPECT_EQ(view->linkAt(centre.toPoint()), (PdfViewer::LinkRef{1, 0})) << "turn " << turn;
        // Just outside the link's long side, in page space, is no link.
        EXPECT_FALSE(view->linkAt(onScreen(1, QPointF(125, 125)).toPoint()).isValid()) << "turn " << turn;
        view->rotateClockwise();
    }
}

// The cases pin zoom handling: 1.5 gives 150, 0.333 gives 33 and 0.29 gives 29; zoom 0 keeps the
// current zoom; a top without a left, or no coordinates at all, shows the page; and a page index
// of 3 in a three-page document, -1 or kUnsetPage change nothing, not even the history.
TEST_F(NavigationFixture, ShowDocumentPositionPlacesPointOrPage) {
    // Point: the point at the top-left corner; Page: the page (taller than the viewport, below
    // the visible area) ends at the viewport's end; both as far as scrolling allows.
    enum Placement { Point, Page, Unchanged };
    struct Case {
        const char* name;
        ViewTarget target;
        int startZoom;
        int expectedZoom;
        Placement placement;
    };
    const Case cases[] = {
        {"xyz 72/720 zoom 1.5", xyz(1, 72, 720, 1.5f), 100, 150, Point},
        {"xyz zoom 0.333 cut to 33", xyz(1, 72, 720, 0.333f), 100, 33, Point},
        {"xyz zoom 0.29 stays 29", xyz(1, 72, 720, 0.29f), 100, 29, Point},
        {"xyz without zoom keeps it", xyz(1, 300, 400, U), 120, 120, Point},
        {"xyz zoom 0 counts as unset", xyz(1, 72, 720, 0), 120, 120, Point},
        {"xyz all null shows the page", xyz(1, U, U, U), 120, 120, Page},
        {"xyz with only a top shows the page", xyz(1, U, 700, U), 120, 120, Page},
        {"fit keeps the zoom", withMode(ViewTarget::Mode::Fit, 1), 80, 80, Page},
        {"fitr keeps the zoom", withMode(ViewTarget::Mode::FitRectangle, 1), 80, 80, Page},
        {"fith keeps the zoom", withMode(ViewTarget::Mode::FitHorizontally, 1), 80, 80, Page},
        {"page past the end", xyz(3, 72, 720, 2), 100, 100, Unchanged},
        {"negative page", xyz(-1, 72, 720, 2), 100, 100, Unchanged},
        {"unset page", xyz(ViewTarget::kUnsetPage, 72, 720, 2), 100, 100, Unchanged},
    };
    for (const Case& c : cases) {
        // Each case reloads so the history, zoom and scroll start afresh.
        load(3);
        view->setZoomFactor(c.startZoom);
        // Both scroll bars start away from zero, so Unchanged cases prove nothing moved and Point
        // cases prove both axes were placed.
        vbar()->setValue(40);
        hbar()->setValue(hbar()->maximum());
        const QPoint scrollBefore = scroll();
        const int historyBefore = view->viewStateHistory().count();
        view->showDocumentPosition(c.target);
        EXPECT_EQ(view->zoomFactor(), c.expectedZoom) << c.name;
        if (c.placement == Unchanged) {
            EXPECT_EQ(scroll(), scrollBefore) << c.name;
            EXPECT_EQ(view->currentPageIndex(), 0) << c.name;
            EXPECT_EQ(view->viewStateHistory().count(), historyBefore) << c.name;
            continue;
        }
        if (c.placement == Point) {
            // Where the target point lands; after placement it should sit at the viewport's
            // top-left unless a scroll bar hit its maximum first.
            const QPointF corner = onScreen(1, QPointF(c.target.x, c.target.y));
            EXPECT_TRUE(atStartAsFarAsPossible(corner.x(), hbar())) << c.name << " x " << corner.x();
            EXPECT_TRUE(atStartAsFarAsPossible(corner.y(), vbar())) << c.name << " y " << corner.y();
        } else {
            // pageBounds is a QRect whose bottom() is one less than top plus height, hence the +
            // 1.
            EXPECT_EQ(view->pageBounds(1).bottom() + 1, view->viewport()->height()) << c.name;
        }
        EXPECT_EQ(view->currentPageIndex(), 1) << c.name;
    }
}

// With pages taller than the viewport, a Fit target puts the page's top at the viewport top when
// scrolling can reach it, but a page below the view ends at the viewport's bottom instead.
TEST_F(NavigationFixture, ScrollingToARectangleMovesItsStartToTheStart) {
    // Letter pages at 100 percent are 1056 pixels high, more than the 700 of the viewport.
    struct Case {
        const char* name;
        bool startAtBottom;
        ViewTarget target;
        bool endAtEnd; // else the target's start is at the top of the viewport
    };
    const Case cases[] = {
        {"visible page still moves to the top", false, withMode(ViewTarget::Mode::Fit, 0), false},
        {"page above comes to the top", true, withMode(ViewTarget::Mode::Fit, 0), false},
        {"taller page below ends at the bottom", false, withMode(ViewTarget::Mode::Fit, 2), true},
        {"point below comes to the top", false, xyz(2, 72, 700, U), false},
    };
    for (const Case& c : cases) {
        load(3);
        // Starting at the maximum puts page 0 entirely above the view, so the second case brings
        // it back from above.
        vbar()->setValue(c.startAtBottom ? vbar()->maximum() : 0);
        view->showDocumentPosition(c.target);
        const int page = c.target.pageIndex;
        EXPECT_EQ(view->currentPageIndex(), page) << c.name;
        if (c.endAtEnd)
            EXPECT_EQ(view->pageBounds(page).bottom() + 1, view->viewport()->height()) << c.name;
        else if (c.target.mode == ViewTarget::Mode::XYZ)
            EXPECT_NEAR(onScreen(page, QPointF(c.target.x, c.target.y)).y(), 0.0, 1.0) << c.name;
        else
            EXPECT_EQ(view->pageBounds(page).top(), 0) << c.name;
    }
}

// For each address, the hyperlinkClick signal is expected unless the address is empty, and the
// desktop open is expected only when the host leaves it unhandled and the scheme is https or
// mailto; javascript and file addresses are signalled but never opened.
TEST_F(NavigationFixture, ClickingAUriLinkAsksTheHostThenOpensOnlySafeAddresses) {
    RecordingDesktop desktop;
    view->setDesktopServices(&desktop);
    struct Case {
        const char* address;
        bool hostHandles;
        bool signalled;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.com/doc?a=1", false, true, true},
        {"https://example.com/doc?a=1", true, true, false},
        {"mailto:help@example.com", false, true, true},
        {"javascript:alert(1)", false, true, false},
        {"file:///etc/passwd", false, true, false},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        const QString address = QString::fromUtf8(c.address);
        // Page 0's link list is replaced before each load so the new address is what the view
        // reads.
        state->links[0] = {{QRectF(100, 600, 200, 50), address, uriOperation(address)}};
        load(2);
        desktop.openedUrls.clear();
        QStringList seen;
        // The handler records the address and answers with the case's flag; it is disconnected
        // after the click, so handlers from earlier cases, which reference their own loop
        // variable, never stack up.
        auto connection =
            QObject::connect(view.get(), &PdfViewer::hyperlinkClick, [&](const QString& a, bool* handled) {
                seen << a;
                *handled = c.hostHandles;
            });
        // Press and release at the same point, so no move event is sent between them.
        click(onScreen(0, QPointF(200, 625)).toPoint(), onScreen(0, QPointF(200, 625)).toPoint());
        QObject::disconnect(connection);
        EXPECT_EQ(seen, c.signalled ? QStringList{address} : QStringList{}) << c.address;
        // ASSERT stops the case before openedUrls[0] is read when nothing was opened.
        ASSERT_EQ(desktop.openedUrls.size(), c.opened ? 1u : 0u) << c.address;
        if (c.opened) {
            EXPECT_EQ(desktop.openedUrls[0].toString(), address);
        }
    }
}

TEST_F(NavigationFixture, OnlyAPressAndReleaseOnOneLinkIsAClick) {
    // Operations with no body; the tests read only how often each was run.
    auto lower = std::make_shared<FakeOperation>(nullptr);
    auto upper = std::make_shared<FakeOperation>(nullptr);
    // The second link overlaps the right half of the first and lies above it.
    state->links[0] = {{QRectF(100, 600, 200, 50), QString(), lower},
                       {QRectF(200, 600, 200, 50), QString(), upper}};
    load(2);
    const QPoint onLower = onScreen(0, QPointF(150, 625)).toPoint();
    const QPoint overlap = onScreen(0, QPointF(250, 625)).toPoint();
    // Two pixels to the right stays well inside the lower link, which is 200 points wide.
    const QPoint nearby = onLower + QPoint(2, 0);
    // The links lie between y 600 and 650, so y 400 is off both.
    const QPoint away = onScreen(0, QPointF(150, 400)).toPoint();
    struct Case {
        const char* name;
        QPoint press, release;
        Qt::MouseButton button;
        bool handTool;
        int lowerRuns, upperRuns;
    };
    // A run needs press and release on the same link with the left button; where links overlap,
    // the later one in the list wins; the hand tool still clicks in place, but a 40-pixel drag is
    // not a click.
    const Case cases[] = {
        {"click", onLower, onLower, Qt::LeftButton, false, 1, 0},
        {"tiny movement", onLower, nearby, Qt::LeftButton, false, 1, 0},
        {"overlap goes to the later link", overlap, overlap, Qt::LeftButton, false, 0, 1},
        {"released elsewhere", onLower, away, Qt::LeftButton, false, 0, 0},
        {"pressed elsewhere", away, onLower, Qt::LeftButton, false, 0, 0},
        {"from one link to another", onLower, overlap, Qt::LeftButton, false, 0, 0},
        {"right button", onLower, onLower, Qt::RightButton, false, 0, 0},
        {"hand tool click", onLower, onLower, Qt::LeftButton, true, 1, 0},
        {"hand tool drag", onLower, onLower + QPoint(0, 40), Qt::LeftButton, true, 0, 0},
    };
    for (const Case& c : cases) {
        // Counters, tool and scroll are reset per case so each case sees the same starting view.
        lower->runs = upper->runs = 0;
        view->setHandTool(c.handTool);
        vbar()->setValue(0);
        click(c.press, c.release, c.button);
        EXPECT_EQ(lower->runs, c.lowerRuns) << c.name;
        EXPECT_EQ(upper->runs, c.upperRuns) << c.name;
    }
    // Links are read once per page, and again after the next load.
    EXPECT_EQ(state->linkReads.load(), 1);
    load(2);
    // A hover on the reloaded document is enough to make the view read the links again.
    mouse(QEvent::MouseMove, onLower, Qt::NoButton);
    EXPECT_EQ(state->linkReads.load(), 2);
}

TEST_F(NavigationFixture, PointingHandAndPlainTextHintOverALink) {
    // The address carries markup so the tooltip check can tell escaped text from rendered markup.
    const QString address = QStringLiteral("https://example.com/<b>bold</b>");
    state->links[0] = {{QRectF(100, 600, 200, 50), address, uriOperation(address)}};
    load(1);
    const QPoint onLink = onScreen(0, QPointF(150, 625)).toPoint();
    const QPoint offLink = onScreen(0, QPointF(150, 400)).toPoint();
    mouse(QEvent::MouseMove, onLink, Qt::NoButton);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    // The tooltip is requested the way Qt does it, with a ToolTip help event sent to the viewport.
    QHelpEvent help(QEvent::ToolTip, onLink, view->viewport()->mapToGlobal(onLink));
    QApplication::sendEvent(view->viewport(), &help);
    // Markup in the address is shown as the characters it is made of.
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;")))
        << QToolTip::text().toStdString();
    mouse(QEvent::MouseMove, offLink, Qt::NoButton);
    // Off a link the cursor is the arrow normally and the open hand with the hand tool; over a
    // link it is the pointing hand in both modes.
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::ArrowCursor);
    view->setHandTool(true);
    mouse(QEvent::MouseMove, onLink, Qt::NoButton);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    mouse(QEvent::MouseMove, offLink, Qt::NoButton);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::OpenHandCursor);
}

TEST_F(NavigationFixture, TabWalksTheLinksInPageOrderAndEnterActivates) {
    auto a = std::make_shared<FakeOperation>(nullptr);
    auto b = std::make_shared<FakeOperation>(nullptr);
    auto c = std::make_shared<FakeOperation>(nullptr);
    // Link a is listed first and lies higher on page 0 (y 700 against 600), and Tab reaches it
    // before b.
    state->links[0] = {{QRectF(100, 700, 50, 20), QString(), a}, {QRectF(100, 600, 50, 20), QString(), b}};
    state->links[2] = {{QRectF(100, 100, 50, 20), QString(), c}}; // page 1 has none
    load(3);
    QApplication::setActiveWindow(view.get());
    view->setFocus();
    // Key handling needs keyboard focus, which arrives only after the window becomes active, so
    // the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 5000));

    // Space with no focused link runs nothing.
    key(Qt::Key_Space); // nothing focused: nothing happens
    EXPECT_EQ(a->runs + b->runs + c->runs, 0);
    using L = PdfViewer::LinkRef;
    key(Qt::Key_Tab);
    EXPECT_EQ(view->focusedLink(), (L{0, 0}));
    key(Qt::Key_Tab);
    EXPECT_EQ(view->focusedLink(), (L{0, 1}));
    key(Qt::Key_Tab);
    EXPECT_EQ(view->focusedLink(), (L{2, 0}));
    // The focused link was brought into view and is drawn with a dotted frame.
    const QRect frame = view->linkRect(L{2, 0}).toAlignedRect().adjusted(-1, -1, 0, 0);
    EXPECT_TRUE(view->viewport()->rect().contains(frame));
    const QImage shot = view->viewport()->grab().toImage();
    int black = 0;
    for (int x = frame.left(); x <= frame.right(); ++x)
        black += shot.pixelColor(x, frame.top()) == Qt::black;
    EXPECT_GE(black, frame.width() / 3);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(view->focusedLink(), (L{0, 1}));
    key(Qt::Key_Return);
    EXPECT_EQ(b->runs, 1);
    EXPECT_FALSE(view->focusedLink().isValid()); // cleared after running
    key(Qt::Key_Tab);
    key(Qt::Key_Space);
    EXPECT_EQ(a->runs, 1);
    // Past the last link the focus leaves the links.
    view->setFocus();
    // Three true results before false show the walk started before a, so running a with Space also
    // left no link focused; the fourth call leaves the links and clears the focus.
    EXPECT_TRUE(view->focusNextLink(true));
    EXPECT_TRUE(view->focusNextLink(true));
    EXPECT_TRUE(view->focusNextLink(true));
    EXPECT_FALSE(view->focusNextLink(true));
    EXPECT_FALSE(view->focusedLink().isValid());
}

TEST_F(NavigationFixture, FailingOperationIsReportedNotThrown) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        QStringList reported;
    };
    // Both a DocumentError and a plain std::runtime_error must arrive through errorOccurred with
    // their message text unchanged.
    const Case cases[] = {
        {"document error", [] { throw viewer::DocumentError("坏了"); }, {QStringLiteral("坏了")}},
        {"system error", [] { throw std::runtime_error("磁盘已满"); }, {QStringLiteral("磁盘已满")}},
    };
    load(1);
    for (const Case& c : cases) {
        QStringList reported;
        auto connection =
            QObject::connect(view.get(), &PdfViewer::errorOccurred, [&](const QString& m) { reported << m; });
        // The body calls the current case's fail function, which throws from inside
        // executeOperation.
        auto op = std::make_shared<FakeOperation>([&](viewer::InteractivityController&) { c.fail(); });
        EXPECT_NO_THROW(view->executeOperation(op)) << c.name;
        QObject::disconnect(connection);
        EXPECT_EQ(reported, c.reported) << c.name;
    }
}

TEST_F(NavigationFixture, ZoomsWithinTwoSecondsAreOneStepBack) {
    // 2000 ms is the largest gap that still merges: after loading (one entry), zooms 500 or 2000
    // ms apart make two entries, 2001 ms apart make three.
    for (const int gap : {500, 2000, 2001}) {
        load(3);
        view->setZoomFactor(120);
        advance(gap);
        view->setZoomFactor(140);
        const bool merged = gap <= 2000;
        EXPECT_EQ(view->viewStateHistory().count(), merged ? 2 : 3) << gap;
        // Without the merge one extra step back is needed to pass the 120 state.
        if (!merged) view->goToPrevView();
        view->goToPrevView(); // back before both zooms
        EXPECT_EQ(view->zoomFactor(), 100) << gap;
        EXPECT_EQ(scroll(), QPoint(0, 0)) << gap;
        EXPECT_FALSE(view->canGoToPrevView()) << gap;
        EXPECT_TRUE(view->canGoToNextView()) << gap;
        view->goToNextView();
        EXPECT_EQ(view->zoomFactor(), merged ? 140 : 120) << gap;
        // Scrolling after going back cuts the forward history.
        view->goToPrevView();
        advance(3000);
        vbar()->setValue(300);
        EXPECT_FALSE(view->canGoToNextView()) << gap;
        EXPECT_EQ(view->viewStateHistory().count(), 2) << gap;
        // Keeps this loop's last step far from the next one's timestamps.
        advance(3000);
    }
}

TEST_F(NavigationFixture, LinkNavigationAndRotationAreStepsOfTheHistory) {
    load(3);
    QSignalSpy changed(view.get(), &PdfViewer::viewStateHistoryChanged);
    // Following a link target moves to page 2 and sets zoom 150 as one history step.
    view->executeOperation(targetOperation(xyz(2, 72, 720, 1.5f)));
    EXPECT_EQ(view->currentPageIndex(), 2);
    EXPECT_GE(changed.count(), 1);
    advance(3000);
    view->rotateClockwise();
    // Alt+Left goes back one view; here it undoes only the rotation, so the link's zoom and page
    // remain.
    key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(view->rotationAngle(), viewer::RotationAngle::Ra0);
    EXPECT_EQ(view->zoomFactor(), 150);
    EXPECT_EQ(view->currentPageIndex(), 2);
    // One step further back is the state at load: zoom 100, page 0, no scroll.
    view->goToPrevView();
    EXPECT_EQ(view->zoomFactor(), 100);
    EXPECT_EQ(view->currentPageIndex(), 0);
    EXPECT_EQ(scroll(), QPoint(0, 0));
    // Two steps forward redo the link and then the rotation; a clockwise turn reads as Minus90, as
    // the view counts counter-clockwise.
    key(Qt::Key_Right, Qt::AltModifier);
    key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(view->rotationAngle(), viewer::RotationAngle::Minus90);
    EXPECT_FALSE(view->canGoToNextView());
    // A new document starts a new history.
    load(2);
    EXPECT_EQ(view->viewStateHistory().count(), 1);
    EXPECT_FALSE(view->canGoToPrevView());
}

TEST(ViewStateHistory, AddMergesDropsAndCuts) {
    using K = viewer::ViewStateChangeType;
    // Two seconds before midnight, so the third case's states at 1500 and 2500 ms are one second
    // apart but fall on different days.
    const QDateTime t0(QDate(2026, 5, 4), QTime(23, 59, 58));
    auto state = [&](K kind, int scrollY, qint64 ms) {
        viewer::ViewState s;
        s.changeType = kind;
        s.scrollPosition = QPoint(0, scrollY);
        s.timeStamp = t0.addMSecs(ms);
        return s;
    };
    struct Case {
        const char* name;
        // Merging needs the same kind and at most 2000 ms between states; an entry equal to the
        // one before it is dropped; in the last case, 200 at 5000 ms and 100 at 5400 ms merge into
        // a view equal to the earlier 100, so the merged entry is dropped as well.
        std::vector<viewer::ViewState> added; // after the first state (none, scroll 0)
        int expectedCount;
        int expectedIndex;
    };
    const Case cases[] = {
        {"scrolls within 2 s merge", {state(K::Scrolling, 100, 0), state(K::Scrolling, 200, 400)}, 2, 1},
        {"scrolls 2.001 s apart stay", {state(K::Scrolling, 100, 0), state(K::Scrolling, 200, 2001)}, 3, 2},
        {"the next day does not merge",
         {state(K::Scrolling, 100, 1500), state(K::Scrolling, 200, 2500)},
         3,
         2},
        {"zooms merge", {state(K::Zooming, 100, 0), state(K::Zooming, 200, 400)}, 2, 1},
        {"other kinds stay", {state(K::Scrolling, 100, 0), state(K::Zooming, 200, 400)}, 3, 2},
        {"rotations never merge", {state(K::Rotation, 100, 0), state(K::Rotation, 200, 400)}, 3, 2},
        {"equal view is dropped", {state(K::Scrolling, 100, 0), state(K::Scrolling, 100, 5000)}, 2, 1},
        {"scrolled back within 2 s",
         {state(K::Scrolling, 100, 0), state(K::Scrolling, 200, 5000), state(K::Scrolling, 100, 5400)},
         2,
         1},
    };
    for (const Case& c : cases) {
        viewer::ViewStateHistory history;
        // The first state is 10 seconds before any added one, so none of them merges into it.
        history.reset(state(K::None, 0, -10000));
        for (const auto& s : c.added)
            history.add(s);
        EXPECT_EQ(history.count(), c.expectedCount) << c.name;
        EXPECT_EQ(history.currentIndex(), c.expectedIndex) << c.name;
    }
    viewer::ViewStateHistory history;
    history.reset(state(K::None, 0, 0));
    // While locked, add reports false and the history keeps its single entry.
    history.lock();
    EXPECT_FALSE(history.add(state(K::Scrolling, 100, 0)));
    history.unlock();
    EXPECT_EQ(history.count(), 1);
}

TEST(ViewerWindowHistory, PreviousAndNextViewCommandsFollowTheHistory) {
    RecordingDesktop desktop;
    app::AboutWindow about;
    auto state = std::make_shared<FakeDocumentState>();
    app::ViewerWindow window(&desktop, &about);
    window.pdfViewer()->setDocumentSourceFactory(fakeFactory(state));
    window.resize(1132, 691);
    // The commands are found by object name, and their enabled state is expected to follow whether
    // the history can go back or forward.
    auto* prev = window.findChild<QAction*>(QStringLiteral("acPrevView"));
    auto* next = window.findChild<QAction*>(QStringLiteral("acNextView"));
    ASSERT_TRUE(prev && next);
    window.pdfViewer()->loadFromFile(QStringLiteral("/tmp/manual.pdf"));
    EXPECT_FALSE(prev->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    // Going to the last page is one step, which enables the previous-view command.
    window.pdfViewer()->goToLastPage();
    EXPECT_TRUE(prev->isEnabled());
    prev->trigger();
    EXPECT_EQ(window.pdfViewer()->currentPageIndex(), 0);
    EXPECT_FALSE(prev->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    next->trigger();
    EXPECT_EQ(window.pdfViewer()->currentPageIndex(), 2);
    // Clearing the document empties the history, so the previous-view command is disabled again.
    window.pdfViewer()->clear();
    EXPECT_FALSE(prev->isEnabled());
}

TEST_F(NavigationFixture, DocumentClosedWhileALinkRunsKeepsTheOperationAlive) {
    bool aliveAfterQuestion = false;
    std::weak_ptr<FakeOperation> watch;
    // The operation asks to open an address, which raises hyperlinkClick; the handler below closes
    // the document while the operation is still running, and the flag records whether it survived
    // that.
    auto op = std::make_shared<FakeOperation>([&](viewer::InteractivityController& c) {
        c.openUri(QStringLiteral("https://example.com/"));
        aliveAfterQuestion = !watch.expired();
    });
    watch = op;
    state->links[0] = {{QRectF(100, 600, 200, 50), QString(), op}};
    load(2);
    const QPoint onLink = onScreen(0, QPointF(150, 625)).toPoint();
    mouse(QEvent::MouseMove, onLink, Qt::NoButton); // the view reads the page's links
    // Clearing the fake state's links removes their copy, so the view's list remains the only
    // owner besides the local op.
    state->links.clear();
    op.reset(); // the view's link list holds the only reference now
    // While the question is open the user closes the document.
    QObject::connect(view.get(), &PdfViewer::hyperlinkClick, [&](const QString&, bool* handled) {
        *handled = true;
        // Clearing the view drops its link list while the operation is still inside openUri.
        view->clear();
    });
    click(onLink, onLink);
    EXPECT_TRUE(aliveAfterQuestion);
    EXPECT_TRUE(watch.expired()); // and released afterwards
    EXPECT_FALSE(view->isDocumentLoaded());
}

TEST_F(NavigationFixture, EveryWayOfMovingTheViewIsOneStepBack) {
    auto farLink = std::make_shared<FakeOperation>(nullptr);
    // The link lies on page 3, out of view at load, so focusing it must scroll.
    state->links[3] = {{QRectF(100, 100, 50, 20), QString(), farLink}};
    struct Case {
        const char* name;
        std::function<void()> move;
    };
    const Case cases[] = {
        {"next page", [&] { view->goToNextPage(); }},
        {"go to page", [&] { view->setCurrentPageIndex(3); }},
        {"scroll bar", [&] { vbar()->setValue(500); }},
        {"line keys", [&] { key(Qt::Key_Down), key(Qt::Key_Down); }},
        {"hand tool drag",
         [&] {
             // The drag moves the pointer 200 pixels up in two moves, scrolling the view down,
             // then switches the hand tool off so later cases click normally.
             view->setHandTool(true);
             mouse(QEvent::MouseButtonPress, QPoint(200, 400));
             mouse(QEvent::MouseMove, QPoint(200, 300));
             mouse(QEvent::MouseMove, QPoint(200, 200));
             mouse(QEvent::MouseButtonRelease, QPoint(200, 200));
             view->setHandTool(false);
         }},
        {"rotation", [&] { view->rotateCounterclockwise(); }},
        {"zoom", [&] { view->zoomIn(); }},
        {"whole page zoom", [&] { view->setZoomMode(viewer::ZoomMode::Pages); }},
        {"link", [&] { view->executeOperation(targetOperation(xyz(2, 72, 720, 2))); }},
        {"tab to a link out of view", [&] { view->focusNextLink(true); }},
    };
    for (const Case& c : cases) {
        load(5);
        c.move();
        // Each way of moving adds exactly one step after the load state, and going back restores
        // the load view: no scroll, zoom 100, no zoom mode, no rotation, page 0.
        EXPECT_EQ(view->viewStateHistory().count(), 2) << c.name;
        view->goToPrevView();
        EXPECT_EQ(scroll(), QPoint(0, 0)) << c.name;
        EXPECT_EQ(view->zoomFactor(), 100) << c.name;
        EXPECT_EQ(view->zoomMode(), viewer::ZoomMode::None) << c.name;
        EXPECT_EQ(view->rotationAngle(), viewer::RotationAngle::Ra0) << c.name;
        EXPECT_EQ(view->currentPageIndex(), 0) << c.name;
        // Keeps each case's steps more than two seconds from the next case's.
        advance(5000);
    }
}

TEST_F(NavigationFixture, BackAfterALinkReturnsToWhereItWasClickedEvenRightAfterScrolling) {
    load(5);
    vbar()->setValue(200);
    advance(300);
    // The two scroll positions, 300 ms apart, merge into one step that ends at 400.
    vbar()->setValue(400); // one run of scrolling, ending at 400
    advance(300);
    // The link comes only 300 ms after the scroll, yet going back returns to 400 and then to 0, so
    // link navigation is its own step and does not merge with the scrolling before it.
    view->executeOperation(targetOperation(xyz(4, 72, 720, U)));
    EXPECT_EQ(view->currentPageIndex(), 4);
    view->goToPrevView();
    EXPECT_EQ(scroll().y(), 400);
    view->goToPrevView();
    EXPECT_EQ(scroll().y(), 0);
}
