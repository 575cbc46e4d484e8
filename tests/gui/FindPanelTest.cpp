// The find panel over the engine: Ctrl+F, Enter, F3 / Shift+F3, the options and the messages.
#include "../pdf/base/PdfTestFileBuilder.h"

#include "app/AboutWindow.h"
#include "app/ViewerWindow.h"
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/FindPanel.h"
#include "viewer/pageview/PdfViewer.h"
#include "viewer/panes/NavigationPane.h"
#include "viewer/panes/SearchResultsPage.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

// Three pages: "Hello world" / "say hello again" / "nothing here".
std::string writeFixture(const QTemporaryDir& dir) {
    // Builds the file object by object: catalog 1, page tree 2, pages 3 to 5, their content
    // streams 6 to 8 and the font 9, all referenced by these fixed numbers.
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The media box and the font resource sit on the page tree node, so each of the three pages
    // takes them from there and needs neither of its own.
    b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 400 300] "
                "/Resources << /Font << /F1 9 0 R >> >> >>");
    const char* texts[] = {"Hello world", "say hello again", "nothing here"};
    for (int i = 0; i < 3; ++i) {
        // Page i is object 3 + i and draws content stream 6 + i; for i = 1 that is page object 4
        // with stream 7, which shows "say hello again".
        b.object(3 + i, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(6 + i) + " 0 R >>");
        // Each text starts at x 50 on the baseline y 200 in 20-point type; the first test checks
        // the match box against these numbers.
        b.stream(6 + i, std::string("BT /F1 20 Tf 50 200 Td (") + texts[i] + ") Tj ET");
    }
    b.object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.xrefTable("/Root 1 0 R");
    std::string path = dir.filePath("find.pdf").toStdString();
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the caller loads it.
    std::ofstream(path, std::ios::binary) << b.data();
    return path;
}

// Each test gets a fresh viewer showing the three-page fixture, with its information messages
// collected in the list below.
struct FindPanelFixture : ::testing::Test {
    QTemporaryDir dir;
    viewer::PdfViewer view;
    QStringList messages;
    void SetUp() override {
        view.setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
        // Every information message the viewer raises is appended here, so tests compare the exact
        // texts and expect an empty list where a search ends without one.
        view.setInformationHandler([this](const QString& message) { messages << message; });
        view.resize(800, 600);
        view.show();
        view.loadFromFile(QString::fromStdString(writeFixture(dir)));
        // A failed load stops the test here, before any search runs against an empty viewer.
        ASSERT_TRUE(view.isDocumentLoaded());
    }
    QLineEdit* edit() { return view.findPanel()->edit(); }
    // Sends a key to the widget and waits until the search it started has ended.
    void keyAndWait(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The spy is made before the key is sent, so a search that finishes during the key event
        // is still counted; hence the count is checked before waiting up to ten seconds.
        QSignalSpy done(&view, &viewer::PdfViewer::searchFinished);
        QTest::keyClick(target, key, mods);
        ASSERT_TRUE(done.count() > 0 || done.wait(10000));
    }
    // The shown match in viewport coordinates.
    QRect matchRect() {
        // The match may span several rectangles; a null box takes the first one and each later one
        // is united into it.
        QRectF box;
        for (const QRectF& r : view.searchMatchRects())
            box = box.isNull() ? r : box.united(r);
        const int page = view.searchMatchPage();
        // The united box is in page coordinates; the page's geometry maps it to view scale and the
        // page's bounds shift it to that page's place in the viewport.
        return view.pageGeometry(page)
            .toView(box)
            .translated(view.pageBounds(page).topLeft())
            .toAlignedRect();
    }
    // Same wait as keyAndWait, but started by a mouse click on a panel button.
    void clickAndWait(QToolButton* button) {
        QSignalSpy done(&view, &viewer::PdfViewer::searchFinished);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(done.count() > 0 || done.wait(10000));
    }
};

} // namespace

TEST_F(FindPanelFixture, CtrlFOpensThePanelAndEnterF3AndTheButtonsWalkTheMatches) {
    EXPECT_FALSE(view.isFindPanelVisible());
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(view.isFindPanelVisible());
    // On an offscreen platform no widget may hold focus, so that case is accepted too.
    EXPECT_TRUE(edit()->hasFocus() || QApplication::focusWidget() == nullptr); // no focus offscreen
    QTest::keyClicks(edit(), "hello");
    keyAndWait(edit(), Qt::Key_Return);
    EXPECT_EQ(edit()->text(), QStringLiteral("hello")); // Enter is not typed into the edit
    // The search ignores case by default, so "hello" first matches "Hello" on page index 0.
    EXPECT_EQ(view.searchMatchPage(), 0);
    ASSERT_EQ(view.searchMatchRects().size(), 1u);
    // "Hello" at x 50 in 20-point Helvetica: about 48 units wide, on the baseline at 200.
    const QRectF box = view.searchMatchRects()[0];
    // With y growing upward, a box that starts below 220 and ends above 200 straddles the text
    // line drawn on baseline 200 at 20 points.
    EXPECT_NEAR(box.left(), 50, 2);
    EXPECT_NEAR(box.width(), 48, 6);
    EXPECT_TRUE(box.top() < 200 + 20 && box.bottom() > 200);

    // F3 continues past the match on page 0 to the "hello" in "say hello again" on page index 1.
    keyAndWait(edit(), Qt::Key_F3);
    EXPECT_EQ(view.searchMatchPage(), 1);
    EXPECT_EQ(view.currentPageIndex(), 1); // the match was brought into view
    EXPECT_TRUE(messages.isEmpty());

    // The buttons; a new word starts from the current page (page 2 now).
    edit()->setText(QStringLiteral("o"));
    // From page index 1, "o" first matches in "hello" there; the next click moves on to "nothing"
    // on page index 2.
    clickAndWait(view.findPanel()->nextButton());
    EXPECT_EQ(view.searchMatchPage(), 1); // hell-o
    clickAndWait(view.findPanel()->nextButton());
    EXPECT_EQ(view.searchMatchPage(), 2); // n-o-thing
    edit()->setText(QStringLiteral("world"));
    // The previous button searches backward from page index 2 and stops at "world" on page index
    // 0.
    clickAndWait(view.findPanel()->previousButton());
    EXPECT_EQ(view.searchMatchPage(), 0);
    edit()->setText(QStringLiteral("again"));
    keyAndWait(edit(), Qt::Key_F3, Qt::ShiftModifier);
    // Page index 1 is the only page holding "again", and the message list stays empty.
    EXPECT_EQ(view.searchMatchPage(), 1);
    EXPECT_TRUE(messages.isEmpty());

    QTest::keyClick(edit(), Qt::Key_Escape);
    EXPECT_FALSE(view.isFindPanelVisible());
}

// A match is shown where no panel covers it: the view stays when it is already wholly in sight,
// else the match comes about a third down the view, below the find panel.
TEST_F(FindPanelFixture, AMatchInSightStaysAndOthersComeAThirdDownBelowThePanel) {
    // At 500 pixels wide the panel spans the view and lies over the text near its top.
    view.resize(500, 500); // the find panel spans the view's width: it covers the text at the top
    view.showFindPanel();
    QTest::keyClicks(edit(), "hello");
    // The scroll position before Enter, to prove the in-sight match caused no scrolling.
    const int top = view.verticalScrollBar()->value();
    keyAndWait(edit(), Qt::Key_Return);
    ASSERT_EQ(view.searchMatchPage(), 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), top) << "the match was in sight";
    const QRect panel = view.findPanel()->geometry();
    // The target top is a third of the viewport height, or the row just below the panel if that is
    // lower; a viewport about 480 high gives about 160.
    const int third = std::max(view.viewport()->height() / 3, panel.bottom() + 1);
    auto expectShownBelowThePanel = [&](const char* how) {
        const QRect match = matchRect();
        EXPECT_TRUE(view.viewport()->rect().contains(match)) << how;
        EXPECT_FALSE(panel.intersects(match)) << how;
        // Ten pixels of slack allow for rounding in the coordinate mapping.
        EXPECT_NEAR(match.top(), third, 10) << how;
    };

    keyAndWait(edit(), Qt::Key_F3); // page 2, below the view
    ASSERT_EQ(view.searchMatchPage(), 1);
    expectShownBelowThePanel("F3");

    // The match scrolled under the panel, then clicked in the results list.
    const std::vector<QRectF> rects = view.searchMatchRects();
    // Scrolls so the match's top lands two pixels below the viewport's top, under the panel, which
    // the next line asserts.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + matchRect().top() - 2);
    ASSERT_TRUE(panel.intersects(matchRect()));
    // Page index 1 with the saved rectangles, as the results list passes them.
    view.showTextMatch(1, rects);
    expectShownBelowThePanel("results list");
}

TEST_F(FindPanelFixture, ThePanelSaysWhichOfAllMatchesIsShownOnceTheyAreCounted) {
    view.showFindPanel();
    QLabel* position = view.findPanel()->matchPositionLabel();
    QTest::keyClicks(edit(), "hello");
    keyAndWait(edit(), Qt::Key_Return);
    // The count can arrive after searchFinished, so the test waits until the label says something.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !position->text().isEmpty(); }, 10000));
    // "hello" occurs twice, on page indexes 0 and 1, and the first is shown.
    EXPECT_EQ(position->text(), QStringLiteral("第 1 / 2 个"));
    keyAndWait(edit(), Qt::Key_F3);
    EXPECT_EQ(position->text(), QStringLiteral("第 2 / 2 个"));
    // Another query: nothing is said until its matches are counted.
    edit()->setText(QStringLiteral("xyzzy"));
    keyAndWait(edit(), Qt::Key_Return);
    // Right after the new query's search ends, its matches are not counted yet, so the label is
    // empty and hidden.
    EXPECT_TRUE(position->text().isEmpty());
    EXPECT_FALSE(position->isVisible());
}

TEST_F(FindPanelFixture, EndOfDocumentAndNotFoundShowTheirMessagesAndClearTheSelection) {
    view.showFindPanel();
    QTest::keyClicks(edit(), "xyzzy");
    keyAndWait(edit(), Qt::Key_Return);
    // A match page of -1 means no match is shown.
    EXPECT_EQ(view.searchMatchPage(), -1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("已完成对文档的搜索.找不到匹配项.")});

    messages.clear();
    edit()->setText(QStringLiteral("world"));
    keyAndWait(edit(), Qt::Key_Return);
    EXPECT_EQ(view.searchMatchPage(), 0);
    // "world" occurs once, so a second Enter runs past it; the pass ends with the no-more-matches
    // message and no match shown.
    keyAndWait(edit(), Qt::Key_Return);
    EXPECT_EQ(view.searchMatchPage(), -1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("已完成对文档的搜索.找不到更多匹配项.")});
}

TEST_F(FindPanelFixture, CaseAndWholeWordOptionsNarrowTheMatches) {
    view.showFindPanel();
    QAction* caseAction = view.findPanel()->caseSensitiveAction();
    QAction* wholeAction = view.findPanel()->wholeWordsAction();
    EXPECT_EQ(caseAction->text(), QStringLiteral("区分大小写"));
    EXPECT_EQ(wholeAction->text(), QStringLiteral("只有整句话"));

    caseAction->setChecked(true);
    edit()->setText(QStringLiteral("hello")); // only page 2 has it in lower case
    keyAndWait(edit(), Qt::Key_Return);
    // With case matched, "Hello" on page 0 is skipped and the lower-case "hello" on page index 1
    // is found.
    EXPECT_EQ(view.searchMatchPage(), 1);
    caseAction->setChecked(false);

    wholeAction->setChecked(true);
    edit()->setText(QStringLiteral("hell")); // a part of a word only
    keyAndWait(edit(), Qt::Key_Return);
    // "hell" occurs only inside "Hello" and "hello", so whole words find nothing and the not-found
    // message appears.
    EXPECT_EQ(view.searchMatchPage(), -1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("已完成对文档的搜索.找不到匹配项.")});
}

TEST_F(FindPanelFixture, EveryMatchOnAVisiblePageIsHighlighted) {
    view.showFindPanel();
    edit()->setText(QStringLiteral("o")); // Hell-o w-o-rld: two on page 1
    keyAndWait(edit(), Qt::Key_Return);
    // Highlights are gathered after the search ends, so the test waits for page 0's list to fill.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.searchHighlights(0).empty(); }, 10000));
    EXPECT_EQ(view.searchHighlights(0).size(), 2u);
}

TEST_F(FindPanelFixture, ClosingTheDocumentCancelsTheSearchAndHidesThePanel) {
    view.showFindPanel();
    edit()->setText(QStringLiteral("hello"));
    // No wait here, so the clear below may come while the search still runs.
    QTest::keyClick(edit(), Qt::Key_Return);
    view.clear(); // while the search may still run
    EXPECT_FALSE(view.isSearching());
    EXPECT_FALSE(view.isFindPanelVisible());
    // A short pause lets any queued search result arrive; none may show a match or raise a
    // message.
    QTest::qWait(50);
    EXPECT_EQ(view.searchMatchPage(), -1);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FindPanelFixture, ShiftF3AfterAForwardWalkWalksBackOverTheSameMatches) {
    view.showFindPanel();
    edit()->setText(QStringLiteral("hello"));
    keyAndWait(edit(), Qt::Key_Return);
    EXPECT_EQ(view.searchMatchPage(), 0);
    keyAndWait(edit(), Qt::Key_F3);
    EXPECT_EQ(view.searchMatchPage(), 1);
    keyAndWait(edit(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(view.searchMatchPage(), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    keyAndWait(edit(), Qt::Key_F3, Qt::ShiftModifier); // before the first match: the pass ends
    EXPECT_EQ(messages, QStringList{QStringLiteral("已完成对文档的搜索.找不到更多匹配项.")});
}

TEST(FindCommand, TheWindowsFindButtonTogglesThePanelAndTheStatusBarShowsTheProgress) {
    QTemporaryDir dir;
    // The window is built with a pointer to this about window.
    app::AboutWindow about;
    app::ViewerWindow window(nullptr, &about);
    viewer::PdfViewer* view = window.pdfViewer();
    view->setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
    view->setInformationHandler([](const QString&) {});
    // The command is looked up by its object name.
    auto* find = window.findChild<QAction*>(QStringLiteral("acFind"));
    ASSERT_NE(find, nullptr);
    EXPECT_FALSE(find->isEnabled()); // no document
    window.show();
    view->loadFromFile(QString::fromStdString(writeFixture(dir)));
    EXPECT_TRUE(find->isEnabled());
    // isVisibleTo checks the panel against the window, independent of whether the window itself is
    // on screen.
    EXPECT_FALSE(window.searchProgressPanel()->isVisibleTo(&window));

    find->trigger();
    EXPECT_TRUE(view->isFindPanelVisible());
    EXPECT_TRUE(find->isChecked());
    EXPECT_TRUE(window.searchProgressPanel()->isVisibleTo(&window));

    auto* bar = window.findChild<QProgressBar*>(QStringLiteral("pbTextSearch"));
    ASSERT_NE(bar, nullptr);
    QSignalSpy done(view, &viewer::PdfViewer::searchFinished);
    view->findPanel()->edit()->setText(QStringLiteral("nothing"));
    // Starts the search directly instead of through a key or button.
    view->findNext();
    ASSERT_TRUE(done.count() > 0 || done.wait(10000));
    // "nothing" occurs only on page index 2.
    EXPECT_EQ(view->searchMatchPage(), 2);
    // Once the search has finished, the bar stands at 100 and the abort button is off.
    EXPECT_EQ(bar->value(), 100);
    EXPECT_FALSE(window.findChild<QToolButton*>(QStringLiteral("bbAbortTextSearch"))->isEnabled());

    // A second trigger toggles the command back, hiding the panel and the progress panel.
    find->trigger();
    EXPECT_FALSE(view->isFindPanelVisible());
    EXPECT_FALSE(find->isChecked());
    EXPECT_FALSE(window.searchProgressPanel()->isVisibleTo(&window));
}

TEST_F(FindPanelFixture, FindAllListsEveryMatchInTheSearchResultsPage) {
    view.showFindPanel();
    edit()->setText(QStringLiteral("hello"));
    viewer::SearchResultsPage* results = view.navigationPane()->searchResults();
    // The results page signals its own finished, separate from the viewer's searchFinished.
    QSignalSpy finished(results, &viewer::SearchResultsPage::finished);
    QTest::mouseClick(view.findPanel()->findAllButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    ASSERT_EQ(results->matchCount(), 2);
    EXPECT_EQ(results->matches()[0].pageIndex, 0);
    EXPECT_EQ(results->matches()[1].pageIndex, 1);
    // matchStart and matchLength cut the matched text out of its line; on page index 1 this gives
    // "hello" as written there.
    EXPECT_EQ(
        results->matches()[1].line.mid(results->matches()[1].matchStart, results->matches()[1].matchLength),
        QStringLiteral("hello"));
    EXPECT_EQ(view.navigationPane()->activePage(), viewer::NavigationPageKind::SearchResults);
    QTreeWidget* tree = results->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1); // no bookmarks: one group
    // The fixture has no bookmarks, so every match falls in one group whose title carries the
    // count 2.
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("(无书签) (2)"));
    // Emitting the signal directly stands in for a click on the second match, which shows page
    // index 1.
    emit tree->itemClicked(tree->topLevelItem(0)->child(1), 0);
    EXPECT_EQ(view.searchMatchPage(), 1);

    // A new query replaces the list; closing the document stops and empties it.
    edit()->setText(QStringLiteral("nothing"));
    // The new query may still be running when the document is closed.
    view.findAll();
    view.clear();
    EXPECT_FALSE(results->isRunning());
    EXPECT_EQ(results->matchCount(), 0);
}

TEST(SearchResultsChapters, AMatchFallsInTheDeepestEntryAtOrBeforeIt) {
    using Chapter = viewer::SearchResultsPage::Chapter;
    // The third value orders positions on a page with larger meaning earlier, as the cases show:
    // top 250 on page 1 falls before the entries at 200.
    const std::vector<Chapter> chapters = {{QStringLiteral("1"), 0, 1e12, 0},
                                           {QStringLiteral("1.1"), 1, 200, 1},
                                           {QStringLiteral("1.1.1"), 1, 200, 2},
                                           {QStringLiteral("2"), 2, 1e12, 0}};
    struct Case {
        int page;
        double top;
        int expected;
    } cases[] = {{0, 100, 0}, {1, 250, 0}, {1, 200, 2}, {1, 150, 2}, {2, 700, 3}, {9, 0, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(viewer::SearchResultsPage::chapterOf(chapters, c.page, c.top), c.expected)
            << c.page << " " << c.top;
    // With only the entry on page 2, a match on page 1 lies before every entry and gives -1.
    EXPECT_EQ(viewer::SearchResultsPage::chapterOf({chapters[3]}, 1, 100), -1);
}
