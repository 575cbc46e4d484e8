// The navigation pane: which pages it offers, when it shows, its three states and the clicks
// that change them, dragging its edge, and the room it leaves to the page view.
#include "NavigationTestSupport.h"

#include "viewer/pageview/PdfViewer.h"
#include "viewer/panes/NavigationPane.h"
#include "viewer/panes/NavigationPanePage.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace guitest;
using viewer::DefaultBoolean;
using viewer::NavigationPageKind;
using viewer::PaneWindowState;

namespace {

// Each test starts with a 1000x700 view that is shown, so visibility checks see real widgets, and
// with the pane's visible option on, so whether the pane appears depends only on the document and
// the page settings.
struct NavigationPaneFixture : ::testing::Test {
    std::shared_ptr<FakeDocumentState> state = std::make_shared<FakeDocumentState>();
    std::shared_ptr<FakeNavigationState> navigation = std::make_shared<FakeNavigationState>();
    std::unique_ptr<viewer::PdfViewer> view;

    void SetUp() override {
        view = std::make_unique<viewer::PdfViewer>();
        view->setDocumentSourceFactory(navigationFactory(state, navigation));
        view->resize(1000, 700);
        view->show();
        setVisible(true);
    }
    viewer::NavigationPane* pane() { return view->navigationPane(); }
    // Reads the current options, changes only visible and writes them back, so the other pane
    // settings keep their values.
    void setVisible(bool on) {
        viewer::NavigationPaneOptions options = view->optionsNavigationPane();
        options.visible = on;
        view->setOptionsNavigationPane(options);
    }
    // Gives the document one outline entry and one attachment, so both the bookmarks and the
    // attachments page have content.
    void withOutlineAndAttachment() {
        navigation->outline = {outlineNode(QStringLiteral("Chapter 1"))};
        navigation->attachments = {attachmentEntry(QStringLiteral("a.txt"))};
    }
    void load() { view->loadFromFile(QStringLiteral("doc.pdf")); }
    // How far the viewport starts from the contents' left edge: 0 when the pane is hidden, the
    // pane's width when it shows.
    int viewportLeft() { return view->viewport()->geometry().left() - view->contentsRect().left(); }
};

// Visible pages for each kind of document and each setting of the bookmarks page.
struct VisibilityCase {
    const char* name;
    bool outline;
    bool attachment;
    DefaultBoolean bookmarks;
    DefaultBoolean attachments;
    std::vector<NavigationPageKind> expected;
};

// Uses the navigation fixture's setup with each row as its parameter.
class PaneVisibility : public NavigationPaneFixture, public ::testing::WithParamInterface<VisibilityCase> {};

} // namespace

TEST_P(PaneVisibility, PagesFollowTheirSettingAndTheDocument) {
    const VisibilityCase& row = GetParam();
    if (row.outline) navigation->outline = {outlineNode(QStringLiteral("Intro"))};
    if (row.attachment) navigation->attachments = {attachmentEntry(QStringLiteral("a.txt"))};
    viewer::NavigationPaneOptions options = view->optionsNavigationPane();
    options.thumbnails.visible =
        DefaultBoolean::False; // always shown otherwise; the rows are about the others
    options.bookmarks.visible = row.bookmarks;
    options.attachments.visible = row.attachments;
    // The options are set before the load, so the check covers pages chosen as the document
    // arrives.
    view->setOptionsNavigationPane(options);
    load();
    EXPECT_EQ(pane()->visiblePages(), row.expected);
    // Each of the two pages' buttons must be visible within the pane exactly when its page is
    // expected.
    for (NavigationPageKind kind : {NavigationPageKind::Bookmarks, NavigationPageKind::Attachments}) {
        const bool visible = std::find(row.expected.begin(), row.expected.end(), kind) != row.expected.end();
        EXPECT_EQ(pane()->pageButton(kind)->isVisibleTo(pane()), visible);
    }
    // With no page to offer the pane does not show at all.
    EXPECT_EQ(pane()->isPaneShown(), !row.expected.empty());
}

// Default shows a page only when the document has content for it, True shows it even empty, and
// False hides it despite content; when both show, bookmarks come before attachments.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaneVisibility,
    ::testing::Values(
        VisibilityCase{
            "NoOutlineNoBookmarks", false, false, DefaultBoolean::Default, DefaultBoolean::Default, {}},
        VisibilityCase{"OutlineShowsBookmarks",
                       true,
                       false,
                       DefaultBoolean::Default,
                       DefaultBoolean::Default,
                       {NavigationPageKind::Bookmarks}},
        VisibilityCase{"AttachmentShowsAttachments",
                       false,
                       true,
                       DefaultBoolean::Default,
                       DefaultBoolean::Default,
                       {NavigationPageKind::Attachments}},
        VisibilityCase{"BothInFixedOrder",
                       true,
                       true,
                       DefaultBoolean::Default,
                       DefaultBoolean::Default,
                       {NavigationPageKind::Bookmarks, NavigationPageKind::Attachments}},
        VisibilityCase{"TrueShowsEmptyBookmarks",
                       false,
                       false,
                       DefaultBoolean::True,
                       DefaultBoolean::Default,
                       {NavigationPageKind::Bookmarks}},
        VisibilityCase{"FalseHidesBookmarksWithOutline",
                       true,
                       true,
                       DefaultBoolean::False,
                       DefaultBoolean::Default,
                       {NavigationPageKind::Attachments}},
        VisibilityCase{"FalseHidesAttachments",
                       true,
                       true,
                       DefaultBoolean::Default,
                       DefaultBoolean::False,
                       {NavigationPageKind::Bookmarks}}),
    [](const ::testing::TestParamInfo<VisibilityCase>& info) { return std::string(info.param.name); });

TEST_F(NavigationPaneFixture, ShowsOnlyWithADocumentAndTheVisibleOption) {
    withOutlineAndAttachment();
    EXPECT_FALSE(pane()->isVisible()); // no document
    EXPECT_EQ(viewportLeft(), 0);
    load();
    EXPECT_TRUE(pane()->isVisible());
    // With the pane shown the viewport starts right after it.
    EXPECT_EQ(viewportLeft(), pane()->width());
    setVisible(false);
    EXPECT_FALSE(pane()->isVisible());
    EXPECT_EQ(viewportLeft(), 0);
    // The option is turned back on first so that only clear() can account for the pane hiding.
    setVisible(true);
    view->clear();
    EXPECT_FALSE(pane()->isVisible());
    EXPECT_EQ(viewportLeft(), 0);
}

TEST_F(NavigationPaneFixture, PageButtonAndStateButtonsFollowTheClickRules) {
    withOutlineAndAttachment();
    load();
    // Without an active page the pane is only its column of buttons.
    EXPECT_EQ(pane()->activePage(), NavigationPageKind::None);
    EXPECT_EQ(pane()->activePageState(), PaneWindowState::Minimized);

    // Each step clicks one button, then names the active page and pane state that must follow.
    struct Step {
        const char* what;
        std::function<void(viewer::NavigationPane*)> click;
        NavigationPageKind page;
        PaneWindowState state;
    };
    auto pageClick = [](NavigationPageKind kind) {
        return [kind](viewer::NavigationPane* p) { p->pageButton(kind)->click(); };
    };
    auto maximize = [](viewer::NavigationPane* p) { p->maximizeButton()->click(); };
    auto minimize = [](viewer::NavigationPane* p) { p->minimizeButton()->click(); };
    // The table walks the click rules in order: a page click opens a minimised pane normal,
    // clicking the active page minimises it and clicking again restores the state it had, clicking
    // another page keeps a maximised state, and the maximise button toggles between maximised and
    // normal.
    const Step steps[] = {
        {"another page opens a minimised pane", pageClick(NavigationPageKind::Bookmarks),
         NavigationPageKind::Bookmarks, PaneWindowState::Normal},
        {"the active page minimises", pageClick(NavigationPageKind::Bookmarks), NavigationPageKind::Bookmarks,
         PaneWindowState::Minimized},
        {"again: back to the previous state", pageClick(NavigationPageKind::Bookmarks),
         NavigationPageKind::Bookmarks, PaneWindowState::Normal},
        {"maximise", maximize, NavigationPageKind::Bookmarks, PaneWindowState::Maximized},
        {"another page keeps a maximised pane", pageClick(NavigationPageKind::Attachments),
         NavigationPageKind::Attachments, PaneWindowState::Maximized},
        {"the active page minimises a maximised pane", pageClick(NavigationPageKind::Attachments),
         NavigationPageKind::Attachments, PaneWindowState::Minimized},
        {"and restores it maximised", pageClick(NavigationPageKind::Attachments),
         NavigationPageKind::Attachments, PaneWindowState::Maximized},
        {"maximise when maximised restores normal", maximize, NavigationPageKind::Attachments,
         PaneWindowState::Normal},
        {"minimise", minimize, NavigationPageKind::Attachments, PaneWindowState::Minimized},
    };
    // Steps run in sequence on one pane, so each starts from the state the previous one left; the
    // active page's button must stay checked throughout.
    for (const Step& step : steps) {
        step.click(pane());
        EXPECT_EQ(pane()->activePage(), step.page) << step.what;
        EXPECT_EQ(pane()->activePageState(), step.state) << step.what;
        EXPECT_TRUE(pane()->pageButton(step.page)->isChecked()) << step.what;
    }
    // Without an active page no state but minimised is possible.
    pane()->setActivePage(NavigationPageKind::None);
    // Asking for maximised with no active page is held at minimised.
    pane()->setActivePageState(PaneWindowState::Maximized);
    EXPECT_EQ(pane()->activePageState(), PaneWindowState::Minimized);
}

TEST_F(NavigationPaneFixture, PageViewGetsTheRoomTheStateLeaves) {
    withOutlineAndAttachment();
    load();
    // The contents width with the pane minimised at load, the width a maximised pane must fill.
    const int full = view->contentsRect().width();
    EXPECT_EQ(pane()->width(), pane()->minimizedWidth());
    pane()->pageButtonClick(NavigationPageKind::Bookmarks);
    EXPECT_EQ(pane()->width(), 300); // 96 dpi offscreen
    EXPECT_EQ(viewportLeft(), 300);
    EXPECT_LE(view->viewport()->width(), full - 300);
    // The horizontal scroll bar starts beside the pane, not under it.
    view->setZoomFactor(400);
    ASSERT_TRUE(view->horizontalScrollBar()->isVisible());
    EXPECT_GE(view->horizontalScrollBar()->mapTo(view.get(), QPoint(0, 0)).x(), 300);
    // Maximised, the pane takes every pixel the contents have, so the viewport has no width left
    // and both scroll bars hide.
    pane()->maximizeButtonClick();
    EXPECT_EQ(pane()->width(), full);
    EXPECT_EQ(view->viewport()->width(), 0);
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible()); // nothing of the page view shows through
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
    // A second click returns to normal, which brings the vertical scroll bar back.
    pane()->maximizeButtonClick();
    EXPECT_TRUE(view->verticalScrollBar()->isVisible());
    // A third click maximises again, so the clear below starts from a maximised pane: clear
    // minimises it and the next load reopens Bookmarks normal, not maximised.
    pane()->maximizeButtonClick();
    // A later load opens the active page normal again, an unload minimises it.
    view->clear();
    EXPECT_EQ(pane()->activePageState(), PaneWindowState::Minimized);
    load();
    EXPECT_EQ(pane()->activePage(), NavigationPageKind::Bookmarks);
    EXPECT_EQ(pane()->activePageState(), PaneWindowState::Normal);
}

TEST_F(NavigationPaneFixture, ActivePageOptionSelectsOnlyAVisiblePage) {
    navigation->outline = {outlineNode(QStringLiteral("Intro"))}; // no attachments
    load();
    viewer::NavigationPaneOptions options = view->optionsNavigationPane();
    options.activePage = NavigationPageKind::Attachments;
    options.activePageState = PaneWindowState::Normal;
    // Attachments has no content here, so the pane rejects it: the options read back no active
    // page and minimised, not the requested normal.
    view->setOptionsNavigationPane(options);
    EXPECT_EQ(view->optionsNavigationPane().activePage, NavigationPageKind::None);
    EXPECT_EQ(view->optionsNavigationPane().activePageState, PaneWindowState::Minimized);
    options.activePage = NavigationPageKind::Bookmarks;
    // Bookmarks is visible, so the same options now take effect, page and state both.
    view->setOptionsNavigationPane(options);
    EXPECT_EQ(view->optionsNavigationPane().activePage, NavigationPageKind::Bookmarks);
    EXPECT_EQ(view->optionsNavigationPane().activePageState, PaneWindowState::Normal);
    // The active page that becomes invisible leaves no active page.
    options.bookmarks.visible = DefaultBoolean::False;
    options.attachments.visible = DefaultBoolean::True;
    // Attachments is made visible in the same call, yet the active page is not moved to it.
    view->setOptionsNavigationPane(options);
    EXPECT_EQ(pane()->activePage(), NavigationPageKind::None);
    EXPECT_EQ(pane()->activePageState(), PaneWindowState::Minimized);
}

TEST_F(NavigationPaneFixture, DraggingTheEdgeResizesMaximisesOrMinimises) {
    withOutlineAndAttachment();
    // Twenty pages make the document scroll, and page 7 is made current so the drag can be checked
    // to keep it in view.
    state->pages.assign(20, QSizeF(612, 792));
    load();
    view->setCurrentPageIndex(7);
    pane()->pageButtonClick(NavigationPageKind::Bookmarks);
    QWidget* grip = pane()->sizeGrip();
    ASSERT_TRUE(grip->isVisible());
    // Sends press, move and release straight to the grip, starting 2 pixels in from its left and
    // 50 down, moved dx pixels across.
    auto drag = [&](int dx) {
        // Global positions are taken before the grip moves with the pane's edge.
        const QPointF start(2, 50);
        const QPointF end = start + QPointF(dx, 0);
        const QPointF globalStart = grip->mapToGlobal(start), globalEnd = grip->mapToGlobal(end);
        QMouseEvent press(QEvent::MouseButtonPress, start, globalStart, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(grip, &press);
        QMouseEvent move(QEvent::MouseMove, end, globalEnd, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grip, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, end, globalEnd, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(grip, &release);
    };
    // Normal width 300 minus 100 gives 200.
    drag(-100);
    EXPECT_EQ(pane()->activePageState(), PaneWindowState::Normal);
    EXPECT_EQ(pane()->width(), 200);
    EXPECT_EQ(viewportLeft(), 200);
    EXPECT_TRUE(view->pageBounds(7).intersects(view->viewport()->rect())); // the current page stays in sight
    // 2000 pixels is wider than the whole view, so the drag maximises instead of setting a width.
    drag(2000);
    EXPECT_EQ(pane()->activePageState(), PaneWindowState::Maximized);
    pane()->maximizeButtonClick();
    EXPECT_EQ(pane()->width(), 200); // the width before the drag that maximised
    // From the 200-pixel width, 500 pixels to the left would leave a negative width, so the pane
    // minimises.
    drag(-500);
    EXPECT_EQ(pane()->activePageState(), PaneWindowState::Minimized);
    // Opening the page again restores the 200 pixels kept from before, not the 300 default.
    pane()->pageButtonClick(NavigationPageKind::Bookmarks);
    EXPECT_EQ(pane()->width(), 200);
}

TEST_F(NavigationPaneFixture, AnInstalledThumbnailsPageComesFirstAndAlwaysShows) {
    navigation->outline = {outlineNode(QStringLiteral("Intro"))};
    load();
    // Installed after the load; the outline alone would show only bookmarks, so the thumbnails
    // page must put itself first.
    auto* thumbnails =
        new viewer::NavigationPanePage(NavigationPageKind::Thumbnails, QStringLiteral("页面缩略图"),
                                       QStringLiteral("PDFVIEWER_THUMBNAILSBUTTON"), view->paneHost());
    pane()->setThumbnailsPage(thumbnails);
    EXPECT_EQ(pane()->visiblePages(), (std::vector<NavigationPageKind>{NavigationPageKind::Thumbnails,
                                                                       NavigationPageKind::Bookmarks}));
    // The button takes the page's title as its tooltip and gets an icon.
    EXPECT_EQ(pane()->pageButton(NavigationPageKind::Thumbnails)->toolTip(), QStringLiteral("页面缩略图"));
    EXPECT_FALSE(pane()->pageButton(NavigationPageKind::Thumbnails)->icon().isNull());
    // Clicking its button makes the installed widget itself the shown page.
    pane()->pageButtonClick(NavigationPageKind::Thumbnails);
    EXPECT_TRUE(thumbnails->isVisible());
    EXPECT_EQ(pane()->page(NavigationPageKind::Thumbnails), thumbnails);
}

TEST_F(NavigationPaneFixture, AGlyphFromTheOptionsReplacesThePagesOwnUntilCleared) {
    navigation->outline = {outlineNode(QStringLiteral("Intro"))};
    load();
    QToolButton* button = pane()->pageButton(NavigationPageKind::Bookmarks);
    // cacheKey identifies an icon, so comparing keys shows which icon the button holds, not merely
    // what it looks like.
    const qint64 own = button->icon().cacheKey();
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    viewer::NavigationPaneOptions options = view->optionsNavigationPane();
    options.bookmarks.glyph = QIcon(picture);
    view->setOptionsNavigationPane(options);
    EXPECT_EQ(button->icon().cacheKey(), options.bookmarks.glyph.cacheKey());
    // An empty icon means no glyph: the button goes back to the very icon it had before.
    options.bookmarks.glyph = QIcon();
    view->setOptionsNavigationPane(options);
    EXPECT_EQ(button->icon().cacheKey(), own);
}
