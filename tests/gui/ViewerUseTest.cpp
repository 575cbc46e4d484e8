// The viewer as a user meets it: pages redrawn sharp after any zoom, a reopened document drawn at
// once, End, thumbnails in columns, hints beside the status bar's controls, narrow windows.
#include "GuiTestSupport.h"

#include "app/AboutWindow.h"
#include "app/Skins.h"
#include "app/ViewerWindow.h"
#include "viewer/pageview/PdfViewer.h"
#include "viewer/panes/NavigationPane.h"
#include "viewer/panes/PageThumbnailView.h"
#include "viewer/panes/PaneGlyphs.h"
#include "viewer/panes/ThumbnailsPage.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace guitest;

namespace {

// A full viewer window over a fake document source; the shared state set before load decides page
// count, page sizes and any password.
struct ViewerUseFixture : ::testing::Test {
    RecordingDesktop desktop;
    app::AboutWindow about;
    std::shared_ptr<FakeDocumentState> state = std::make_shared<FakeDocumentState>();
    // Declared last, so the window is destroyed before the desktop and about window it is given in
    // SetUp.
    std::unique_ptr<app::ViewerWindow> window;

    void SetUp() override {
        window = std::make_unique<app::ViewerWindow>(&desktop, &about);
        // Every source the factory makes shares this state, so changing it affects the next load.
        viewer()->setDocumentSourceFactory(fakeFactory(state));
        // A fixed size keeps the layout-dependent results, such as visible pages and thumbnail
        // columns, the same on each run.
        window->resize(1132, 691);
        window->show();
    }
    viewer::PdfViewer* viewer() { return window->pdfViewer(); }
    // A missing child is recorded as a failure naming it, and nullptr is returned.
    template <class T> T* find(const char* name) {
        T* child = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    void load(int pages) {
        // Every page gets 595 x 842 units.
        state->pages.assign(size_t(pages), QSizeF(595, 842));
        viewer()->loadFromFile(QStringLiteral("/tmp/manual.pdf"));
    }
    // Selecting first lets the typed text replace the current value; Return commits it.
    void typeZoom(const QString& text) {
        auto* box = find<QLineEdit>("bteActualZoom");
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // The render delay has passed and nothing is queued or rendering (the timeout only guards a
    // queue that holds work it never starts).
    bool settled() {
        return QTest::qWaitFor(
            [&] {
                return !viewer()->isDocumentZooming() && viewer()->queuedRenderCount() == 0 &&
                       viewer()->activeRenderTaskCount() == 0;
            },
            10000);
    }
    // Every page in view is drawn from a bitmap of the current zoom, not a stretched older one.
    std::string blurredPages() {
        std::string blurred;
        // The zoom is a percentage, so 150 becomes 1.5, compared exactly with the factor each
        // cached bitmap was drawn at.
        const float factor = float(viewer()->zoomFactor()) / 100.0f;
        // The i >= 0 test keeps the loop from running when no page is reported visible.
        for (int i = viewer()->firstVisiblePage(); i >= 0 && i <= viewer()->lastVisiblePage(); ++i) {
            const auto* item = viewer()->cache().find(i);
            if (!item || item->bitmap.isNull() || item->factor != factor) blurred += std::to_string(i) + " ";
        }
        return blurred;
    }
};

} // namespace

TEST_F(ViewerUseFixture, EveryZoomInIsRedrawnSharp) {
    struct Case {
        const char* name;
        std::function<void()> zoom;
        int expected;
    };
    // An expected zoom of -1 skips the zoom check, since fit width depends on the viewport; only
    // sharpness is checked for that case.
    const Case cases[] = {
        {"50 % then 200 % from the menu",
         [&] {
             find<QAction>("acZoom50")->trigger();
             ASSERT_TRUE(settled());
             find<QAction>("acZoom200")->trigger();
         },
         200},
        {"zoom box 52 then 150",
         [&] {
             typeZoom(QStringLiteral("52"));
             ASSERT_TRUE(settled());
             typeZoom(QStringLiteral("150"));
         },
         150},
        {"fit width from 46 %",
         [&] {
             typeZoom(QStringLiteral("46"));
             ASSERT_TRUE(settled());
             find<QAction>("acZoomFitWidth")->trigger();
         },
         -1},
        {"ten quick clicks on zoom in",
         [&] {
             find<QAction>("acActualSize")->trigger();
             ASSERT_TRUE(settled());
             // The clicks arrive without waiting, so each new zoom overtakes renders still queued
             // for the last one.
             for (int i = 0; i < 10; ++i)
                 QTest::mouseClick(find<QToolButton>("acZoomInButton"), Qt::LeftButton);
         },
         180},
        {"status-bar slider to 382",
         [&] {
             find<QAction>("acActualSize")->trigger();
             ASSERT_TRUE(settled());
             find<QSlider>("tbZoom")->setValue(382);
         },
         382},
    };
    // Each case reloads 41 pages at 200 % and scrolls to the top, so every case starts from the
    // same state.
    for (const Case& c : cases) {
        load(41);
        find<QAction>("acZoom200")->trigger();
        ASSERT_TRUE(settled()) << c.name;
        QTest::keyClick(viewer(), Qt::Key_Home, Qt::ControlModifier);
        c.zoom();
        if (c.expected > 0) {
            EXPECT_EQ(viewer()->zoomFactor(), c.expected) << c.name;
        }
        // Settling is checked again after the zoom, so a renderer stuck with queued work fails
        // here rather than in blurredPages.
        EXPECT_TRUE(settled()) << c.name << ": the renderer holds work it never starts";
        EXPECT_EQ(blurredPages(), "") << c.name;
    }
}

TEST_F(ViewerUseFixture, ReopenedDocumentIsDrawnAtOnceWithItsTopInView) {
    load(41);
    find<QAction>("acZoom50")->trigger();
    ASSERT_TRUE(settled());
    // The document is reloaded while the window is hidden.
    window->hide();
    load(41); // as the launcher's read button does
    // The reload is expected back at 100 %, not at the 50 % used before it.
    EXPECT_EQ(viewer()->zoomFactor(), 100);
    EXPECT_FALSE(viewer()->isDocumentZooming()) << "no render delay before the first picture";
    EXPECT_EQ(viewer()->verticalScrollBar()->value(), 0);
    EXPECT_GE(viewer()->pageBounds(0).top(), 0);
    // Rendering can only finish once the window is shown again.
    window->show();
    ASSERT_TRUE(settled());
    EXPECT_EQ(blurredPages(), "");
}

// End scrolls to the maximum, makes the fifth page current and shows its bottom inside the
// viewport.
TEST_F(ViewerUseFixture, EndShowsTheBottomOfTheDocumentAndHomeItsTop) {
    load(5);
    QTest::keyClick(viewer(), Qt::Key_End);
    QScrollBar* bar = viewer()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(viewer()->currentPageIndex(), 4);
    EXPECT_LE(viewer()->pageBounds(4).bottom(), viewer()->viewport()->height());
    QTest::keyClick(viewer(), Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(viewer()->currentPageIndex(), 0);
}

TEST_F(ViewerUseFixture, MaximisedThumbnailsFillTheWidthWithColumns) {
    viewer::NavigationPaneOptions options = viewer()->optionsNavigationPane();
    options.visible = true;
    options.activePage = viewer::NavigationPageKind::Thumbnails;
    options.activePageState = viewer::PaneWindowState::Maximized;
    load(12);
    // The options are applied after loading, so the thumbnails pane opens on a document with 12
    // pages.
    viewer()->setOptionsNavigationPane(options);
    auto* page = qobject_cast<viewer::ThumbnailsPage*>(
        viewer()->navigationPane()->page(viewer::NavigationPageKind::Thumbnails));
    ASSERT_NE(page, nullptr);
    viewer::PageThumbnailView* thumbs = page->view();
    // The maximised pane becomes visible through later event processing, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbs->isVisible(); }, 5000));
    const int size = thumbs->thumbnailSize();
    // Whole columns that fit: a viewport 500 px wide with 150 px cells gives 3.
    const int columns = thumbs->viewport()->width() / size;
    ASSERT_GE(columns, 2) << "the view is " << thumbs->viewport()->width() << " px wide";
    // Page 2 sits beside page 1, and the first page of the second row under page 1.
    const QRect first = thumbs->cellGeometry(0).cell;
    // QRect::topRight is inclusive (x + width - 1), so adding 1 is the next cell's left edge with
    // no gap.
    EXPECT_EQ(thumbs->cellGeometry(1).cell.topLeft(), first.topRight() + QPoint(1, 0));
    EXPECT_EQ(thumbs->cellGeometry(columns).cell.topLeft(), first.bottomLeft() + QPoint(0, 1));
    // pageAt maps the centre of a cell back to its page index.
    EXPECT_EQ(thumbs->pageAt(thumbs->cellGeometry(columns + 1).cell.center()), columns + 1);
    // Down moves to the cell below.
    QTest::mouseClick(thumbs->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    QTest::keyClick(thumbs, Qt::Key_Down);
    // Down moves a whole row, from index 0 to index columns.
    EXPECT_EQ(thumbs->focusedPageIndex(), columns);
}

TEST_F(ViewerUseFixture, HintsShowBesideTheStatusBarControls) {
    load(41);
    auto* zoomIn = find<QToolButton>("acZoomInButton");
    QStatusTipEvent hover(find<QAction>("acZoomIn")->statusTip());
    // The status tip goes to the button directly, as on mouse entry.
    QApplication::sendEvent(zoomIn, &hover); // what Qt sends when the mouse enters the button
    // The hint goes to the status panel label instead of the status bar's message, which would
    // hide the page and zoom panels.
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(find<QWidget>("statusPanelPages")->isVisible());
    EXPECT_TRUE(find<QWidget>("statusPanelZoom")->isVisible());
    EXPECT_TRUE(find<QSlider>("tbZoom")->isVisible());
    EXPECT_EQ(find<QLabel>("statusPanelText")->text(), QStringLiteral("放大以获得PDF文档的特写视图"));
    // An empty status tip clears the hint.
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(zoomIn, &leave);
    EXPECT_EQ(find<QLabel>("statusPanelText")->text(), QString());
}

TEST_F(ViewerUseFixture, NarrowWindowsKeepControlsApart) {
    load(41);
    // The window is expected to refuse a size below 600 x 400.
    window->resize(100, 207);
    QApplication::processEvents();
    EXPECT_GE(window->width(), 600);
    EXPECT_GE(window->height(), 400);

    // At the narrowest width no two ribbon buttons of the home tab overlap and none is cut.
    window->resize(window->minimumWidth(), 500);
    QApplication::processEvents();
    QWidget* home = find<QWidget>("ribbonTabHome");
    std::vector<QToolButton*> shown;
    // isVisibleTo(home) counts buttons the tab would show, whatever the window's own state.
    for (QToolButton* button : home->findChildren<QToolButton*>())
        if (button->isVisibleTo(home)) shown.push_back(button);
    ASSERT_FALSE(shown.empty());
    for (QToolButton* button : shown) {
        // Each button is mapped into the tab's coordinates so all rectangles share one frame.
        const QRect rect(button->mapTo(home, QPoint(0, 0)), button->size());
        EXPECT_LE(rect.right(), home->width()) << button->objectName().toStdString();
        EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->objectName().toStdString();
        // Each pair is compared in both orders, so one overlap is reported twice.
        for (QToolButton* other : shown) {
            if (other == button) continue;
            const QRect otherRect(other->mapTo(home, QPoint(0, 0)), other->size());
            EXPECT_FALSE(rect.intersects(otherRect))
                << button->objectName().toStdString() << " over " << other->objectName().toStdString();
        }
    }
    // Some groups became drop-down buttons, and they still hold their commands.
    auto* collapsed = find<QToolButton>("ribbonGroupAboutCollapsed");
    EXPECT_TRUE(collapsed->isVisibleTo(home));
    ASSERT_NE(collapsed->menu(), nullptr);
    EXPECT_TRUE(collapsed->menu()->actions().contains(find<QAction>("barButtonAbout")));

    // The status bar's page box and page count stay side by side, the count readable.
    auto* box = find<QSpinBox>("sseActivePage");
    auto* count = find<QLabel>("lblPageCount");
    // Both rectangles are mapped into window coordinates before they are compared.
    const QRect boxRect(box->mapTo(window.get(), QPoint(0, 0)), box->size());
    const QRect countRect(count->mapTo(window.get(), QPoint(0, 0)), count->size());
    EXPECT_FALSE(boxRect.intersects(countRect));
    // At least its size hint wide, so the count is not cut.
    EXPECT_GE(count->width(), count->sizeHint().width());

    // Wide again, every group shows its buttons.
    window->resize(1400, 700);
    QApplication::processEvents();
    // With room again the collapsed drop-down is hidden.
    EXPECT_FALSE(collapsed->isVisibleTo(home));
}

namespace {

// The mean lightness (0 dark .. 255 light) of the icon's inked pixels as drawn on the skin's
// window colour.
int inkLightness(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
    // A canvas of the window colour with the icon drawn over it, so partly transparent ink blends
    // as it would on screen.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QApplication::palette().color(QPalette::Window));
    const QImage ink = icon.pixmap(QSize(16, 16), mode).toImage().convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.drawImage(QRect(0, 0, 16, 16), ink);
    painter.end();
    long sum = 0, count = 0;
    // Counts only pixels where the icon has ink (alpha above 0), reading their lightness from the
    // blended canvas; the bounds cover a pixmap smaller or larger than 16 x 16.
    for (int y = 0; y < ink.height() && y < 16; ++y)
        for (int x = 0; x < ink.width() && x < 16; ++x) {
            if (qAlpha(ink.pixel(x, y)) == 0) continue;
            sum += QColor(image.pixel(x, y)).lightness();
            ++count;
        }
    // -1 for an icon without ink, which fails the dark-skin checks.
    return count ? int(sum / count) : -1;
}

// The share of the icon's inked pixels drawn much lighter than the skin's window colour.
double lightShare(const QIcon& icon) {
    // Reads the icon's own pixels, without blending, and counts those at least half opaque.
    const QImage ink = icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    const int background = QApplication::palette().color(QPalette::Window).lightness();
    int light = 0, count = 0;
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x) {
            const QRgb pixel = ink.pixel(x, y);
            if (qAlpha(pixel) < 128) continue;
            ++count;
            // Light means at least 60 above the background: with background 58, a lightness of 118
            // or more.
            light += QColor(pixel).lightness() >= background + 60;
        }
    // 0 when the icon has no ink.
    return count ? double(light) / count : 0;
}

// Puts the Basic skin back when the test's scope ends, however it ends, so later tests see the
// light skin.
struct SkinRestorer {
    ~SkinRestorer() { app::applySkin(QStringLiteral("Basic")); }
};

} // namespace

TEST_F(ViewerUseFixture, DarkSkinDrawsIconsLightOnDark) {
    load(3);
    SkinRestorer restore;
    app::applySkin(QStringLiteral("Dark")); // window colour #3A3A3A, lightness 58
    struct Case {
        const char* name;
        QIcon icon;
    };
    const Case cases[] = {
        {"hand tool", find<QAction>("acHandTool")->icon()},
        {"first page", find<QAction>("acFirstPage")->icon()},
        {"last page", find<QAction>("acLastPage")->icon()},
        {"thumbnails button", viewer::paneGlyph(QStringLiteral("PDFVIEWER_THUMBNAILSBUTTON"))},
        {"bookmarks button", viewer::paneGlyph(QStringLiteral("PDFVIEWER_BOOKMARKSBUTTON"))},
    };
    const int background = QApplication::palette().color(QPalette::Window).lightness();
    for (const Case& c : cases) {
        const int ink = inkLightness(c.icon);
        // Inked pixels must be at least 60 lighter than the window colour.
        EXPECT_GE(ink - background, 60) << c.name;
        // Enabled and disabled stay apart, so a working button never looks disabled.
        EXPECT_GE(ink - inkLightness(c.icon, QIcon::Disabled), 40) << c.name;
    }
    // A white page with dark marks (single page continuous) keeps its marks apart from its
    // page instead of turning into a light square.
    const double share = lightShare(find<QAction>("acSinglePageContinuous")->icon());
    // Between 20 % and 80 % light: the icon keeps both light and dark parts.
    EXPECT_GT(share, 0.2);
    EXPECT_LT(share, 0.8);
    // On the light skin the same icons stay dark.
    app::applySkin(QStringLiteral("Basic"));
    // On the light skin the relation turns around: the window is at least 60 lighter than the ink.
    EXPECT_GE(QApplication::palette().color(QPalette::Window).lightness() -
                  inkLightness(viewer::paneGlyph(QStringLiteral("PDFVIEWER_THUMBNAILSBUTTON"))),
              60);
}

TEST_F(ViewerUseFixture, PasswordPromptSaysWhyItReturnsAndSitsOverTheLauncher) {
    // The fake source asks for this password on load.
    state->password = "secret";
    // Opened from the launcher: the viewer's window is not shown yet.
    window->hide();
    QWidget launcher;
    launcher.setGeometry(100, 100, 500, 350); // inside the offscreen screen of 800 x 600
    launcher.show();
    launcher.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&launcher));
    struct Seen {
        bool wrongShown = false;
        QString wrongText;
        bool revealHasIcon = false;
        QPoint centreOffset;
    };
    std::vector<Seen> prompts;
    // Fires every 5 ms during load, while the modal prompt runs its own event loop, and answers
    // the prompt when it is the active modal window.
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Ticks with no modal window or some other dialog do nothing.
        if (!dialog || dialog->objectName() != QLatin1String("PdfViewerPasswordDialogForm")) return;
        Seen seen;
        auto* wrong = dialog->findChild<QLabel*>(QStringLiteral("lblWrongPassword"));
        seen.wrongShown = wrong && wrong->isVisible();
        seen.wrongText = wrong ? wrong->text() : QString();
        auto* reveal = dialog->findChild<QToolButton*>(QStringLiteral("btnRevealPassword"));
        seen.revealHasIcon = reveal && !reveal->icon().isNull() && reveal->text().isEmpty();
        // Distance between the prompt's centre and the launcher's, checked after loading.
        seen.centreOffset = dialog->frameGeometry().center() - launcher.frameGeometry().center();
        prompts.push_back(seen);
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"));
        // prompts.size() is counted after the push: the first prompt gets a wrong password, the
        // second the right one.
        QTest::keyClicks(edit, prompts.size() < 2 ? QStringLiteral("wrong") : QStringLiteral("secret"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    typist.start(5);
    // load returns only after the prompts have been answered.
    load(3);
    // Exactly two prompts: one refused and one accepted.
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_TRUE(viewer()->isDocumentLoaded());
    EXPECT_FALSE(prompts[0].wrongShown) << "the first prompt has nothing to say";
    EXPECT_TRUE(prompts[1].wrongShown);
    EXPECT_EQ(prompts[1].wrongText, QStringLiteral("提供的密码不正确."));
    // The offscreen platform places top-level windows itself; on a display the prompt is centred
    // over the launcher (run this test with QT_QPA_PLATFORM=xcb to check).
    const bool placedByUs = QGuiApplication::platformName() != QLatin1String("offscreen");
    for (const Seen& seen : prompts) {
        EXPECT_TRUE(seen.revealHasIcon);
        if (placedByUs) {
            // A Manhattan distance of at most 4 px allows for rounding in the frame geometry.
            EXPECT_LE(seen.centreOffset.manhattanLength(), 4)
                << seen.centreOffset.x() << "," << seen.centreOffset.y();
        }
    }
}
