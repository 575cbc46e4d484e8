// The bookmarks page: the outline as a tree with its colours, styles and open entries, going to
// a bookmark by click, Enter or menu, hiding the pane after use, and the options menu.
#include "NavigationTestSupport.h"

#include "viewer/pageview/PdfViewer.h"
#include "viewer/panes/BookmarksPage.h"
#include "viewer/panes/NavigationPane.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace guitest;
using viewer::NavigationPageKind;
using viewer::PaneWindowState;

namespace {

// Shared setup for the bookmarks page tests: a fake twelve-page document whose pages are 612 by
// 792 points, a fake navigation state that supplies the outline and counts how often it is read,
// and runs, which each outline entry's operation adds to when it is carried out.
struct BookmarksFixture : ::testing::Test {
    std::shared_ptr<FakeDocumentState> state = std::make_shared<FakeDocumentState>();
    std::shared_ptr<FakeNavigationState> navigation = std::make_shared<FakeNavigationState>();
    std::unique_ptr<viewer::PdfViewer> view;
    int runs = 0;

    void SetUp() override {
        state->pages.assign(12, QSizeF(612, 792));
        view = std::make_unique<viewer::PdfViewer>();
        view->setDocumentSourceFactory(navigationFactory(state, navigation));
        view->resize(1000, 700);
        view->show();
        // The pane options are read, changed and written back as a whole, so only the visible flag
        // differs from the viewer's defaults and the bookmarks page has a shown pane to live in.
        viewer::NavigationPaneOptions options = view->optionsNavigationPane();
        options.visible = true;
        view->setOptionsNavigationPane(options);
    }
    viewer::OutlineNode entry(const QString& title, int page, std::vector<viewer::OutlineNode> children = {},
                              bool open = false) {
        // Every entry gets its own RecordingOperation bound to runs and its page. The tests expect
        // that carrying it out adds one to runs and shows that 0-based page, so the entry made
        // with 8 leaves currentPageIndex at 8.
        viewer::OutlineNode node = outlineNode(title, std::move(children), open);
        node.operation = std::make_shared<RecordingOperation>(&runs, page);
        return node;
    }
    void loadStandardOutline() {
        // The standard outline has two top-level entries. The first is open, red and bold, with
        // two children of which only the first is italic. The second is closed, unstyled and has
        // one child. Their pages are 3, 4, 5, 8 and 9, so each target page tells which entry ran.
        viewer::OutlineNode first =
            entry(QStringLiteral("第一章"), 3,
                  {entry(QStringLiteral("1.1"), 4), entry(QStringLiteral("1.2"), 5)}, true);
        first.color = QColor(200, 0, 0);
        first.bold = true;
        first.children[0].italic = true;
        navigation->outline = {first, entry(QStringLiteral("第二章"), 8, {entry(QStringLiteral("2.1"), 9)})};
        // Loading builds the tree from navigation->outline, so the outline must be set before the
        // load; the page button then makes the bookmarks page the active one.
        view->loadFromFile(QStringLiteral("doc.pdf"));
        view->navigationPane()->pageButtonClick(NavigationPageKind::Bookmarks);
    }
    viewer::BookmarksPage* page() { return view->navigationPane()->bookmarks(); }
    QTreeWidget* tree() { return page()->tree(); }
    QTreeWidgetItem* item(const QString& title) {
        // MatchRecursive also searches the children of closed entries. With duplicate titles only
        // the first one found is returned, and a missing title gives nullptr.
        const auto found = tree()->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void click(QTreeWidgetItem* target) {
        // The point is the centre of the item's rectangle in viewport coordinates, so the item
        // must be on screen: a child of a closed entry has an empty rectangle and the click would
        // miss it.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(target).center());
    }
    // Looks one submenu deep as well, because some options, such as the text sizes, are reached
    // only through a submenu entry.
    QAction* menuAction(QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions()) {
            if (action->text() == text) return action;
            if (action->menu())
                for (QAction* sub : action->menu()->actions())
                    if (sub->text() == text) return sub;
        }
        return nullptr;
    }
    // Only the top-level entries are listed, without separators, so the order of the visible menu
    // can be compared in one step.
    QStringList menuTexts(QMenu& menu) {
        QStringList texts;
        for (QAction* action : menu.actions())
            if (!action->isSeparator()) texts << action->text();
        return texts;
    }
};

} // namespace

TEST_F(BookmarksFixture, TreeShowsTheOutlineWithColoursStylesAndOpenEntries) {
    loadStandardOutline();
    ASSERT_EQ(tree()->topLevelItemCount(), 2);
    QTreeWidgetItem* first = tree()->topLevelItem(0);
    EXPECT_EQ(first->text(0), QStringLiteral("第一章"));
    EXPECT_EQ(first->childCount(), 2);
    EXPECT_TRUE(first->isExpanded());
    EXPECT_FALSE(tree()->topLevelItem(1)->isExpanded());
    EXPECT_EQ(first->foreground(0).color(), QColor(200, 0, 0));
    EXPECT_TRUE(first->font(0).bold());
    EXPECT_TRUE(item(QStringLiteral("1.1"))->font(0).italic());
    EXPECT_FALSE(item(QStringLiteral("1.2"))->font(0).italic());
    // An entry without its own colour gets no brush at all, which leaves its colour to the tree.
    EXPECT_EQ(tree()->topLevelItem(1)->foreground(0).style(), Qt::NoBrush); // the skin's text colour
    // Extended selection is what lets the right-click test hold two selected entries at once.
    EXPECT_EQ(tree()->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(BookmarksFixture, GoingToABookmarkRunsItsOperation) {
    loadStandardOutline();
    // Each way of going to a bookmark is run on the same target, and its name labels any failure,
    // so the three results can be told apart.
    struct Way {
        const char* name;
        std::function<void(QTreeWidgetItem*)> go;
    };
    const Way ways[] = {
        {"click on the selected node", [&](QTreeWidgetItem* node) { click(node); }},
        {"Enter", [&](QTreeWidgetItem*) { QTest::keyClick(tree(), Qt::Key_Return); }},
        {"menu entry",
         [&](QTreeWidgetItem*) {
             QMenu menu;
             page()->fillNodeMenu(menu);
             // The menu is filled from the current selection, so the go-to entry must be there
             // while the second chapter is selected.
             ASSERT_NE(menuAction(menu, QStringLiteral("转到书签")), nullptr);
             menuAction(menu, QStringLiteral("转到书签"))->trigger();
         }},
    };
    for (const Way& way : ways) {
        // Each round starts on page 0 with runs at zero, so landing on page 8 with one run can
        // only come from this way.
        view->setCurrentPageIndex(0);
        runs = 0;
        QTreeWidgetItem* target = item(QStringLiteral("第二章"));
        click(target); // a click on a node not yet selected only selects it
        EXPECT_EQ(runs, 0) << way.name;
        EXPECT_TRUE(target->isSelected()) << way.name;
        way.go(target);
        EXPECT_EQ(runs, 1) << way.name;
        EXPECT_EQ(view->currentPageIndex(), 8) << way.name;
        // Clearing the selection makes the next way's first click select the entry again instead
        // of going to the bookmark.
        tree()->clearSelection();
    }
    // Without a selection there is nothing to go to.
    runs = 0;
    tree()->clearSelection();
    page()->goToBookmark();
    EXPECT_EQ(runs, 0);
}

TEST_F(BookmarksFixture, HideAfterUseMinimisesThePaneAfterNavigating) {
    loadStandardOutline();
    // The pane is put back to Normal before each round, so Minimized in the second round can only
    // come from hiding after use.
    for (bool hide : {false, true}) {
        view->navigationPane()->setActivePageState(PaneWindowState::Normal);
        view->navigationPane()->setBookmarksHideAfterUse(hide);
        // setCurrentItem also selects 1.2 (page 5), which gives goToBookmark its target without a
        // click.
        tree()->setCurrentItem(item(QStringLiteral("1.2")));
        page()->goToBookmark();
        EXPECT_EQ(view->currentPageIndex(), 5);
        EXPECT_EQ(view->navigationPane()->activePageState(),
                  hide ? PaneWindowState::Minimized : PaneWindowState::Normal)
            << hide;
    }
}

TEST_F(BookmarksFixture, OptionsMenuExpandsCollapsesAndSetsTheOptions) {
    loadStandardOutline();
    {
        QMenu menu;
        // Before anything is collapsed the menu lists five entries in this order. The collapse
        // entry is offered because a top-level entry is open.
        page()->fillOptionsMenu(menu);
        EXPECT_EQ(menuTexts(menu), (QStringList{QStringLiteral("展开当前书签"),
                                                QStringLiteral("折叠顶级书签"), QStringLiteral("使用后隐藏"),
                                                QStringLiteral("文本大小"), QStringLiteral("转到书签")}));
        menuAction(menu, QStringLiteral("折叠顶级书签"))->trigger();
    }
    EXPECT_FALSE(tree()->topLevelItem(0)->isExpanded());
    tree()->setCurrentItem(item(QStringLiteral("第二章")));
    {
        QMenu menu;
        page()->fillOptionsMenu(menu);
        // With every top-level entry closed the collapse entry is gone; the test later finds an
        // expand entry in its place.
        ASSERT_EQ(menuAction(menu, QStringLiteral("折叠顶级书签")), nullptr);
        QAction* current = menuAction(menu, QStringLiteral("展开当前书签"));
        ASSERT_TRUE(current->isEnabled());
        // Expanding the current entry opens only the second chapter and leaves the first closed.
        current->trigger();
    }
    EXPECT_TRUE(tree()->topLevelItem(1)->isExpanded());
    EXPECT_FALSE(tree()->topLevelItem(0)->isExpanded());
    tree()->setCurrentItem(item(QStringLiteral("2.1"))); // no children: nothing to expand
    {
        QMenu menu;
        page()->fillOptionsMenu(menu);
        EXPECT_FALSE(menuAction(menu, QStringLiteral("展开当前书签"))->isEnabled());
        // With only the second chapter open the collapse entry is back, so it shows whenever at
        // least one top-level entry is open. Triggering it closes them all before the expand entry
        // is tested.
        menuAction(menu, QStringLiteral("折叠顶级书签"))->trigger();
    }
    {
        QMenu menu;
        page()->fillOptionsMenu(menu);
        menuAction(menu, QStringLiteral("展开顶级书签"))->trigger();
        EXPECT_TRUE(tree()->topLevelItem(0)->isExpanded());
        EXPECT_TRUE(tree()->topLevelItem(1)->isExpanded());
    }
    // Hide after use toggles the option; the text sizes add 0, 2 and 4 points.
    QMenu menu;
    page()->fillOptionsMenu(menu);
    QAction* hide = menuAction(menu, QStringLiteral("使用后隐藏"));
    EXPECT_FALSE(hide->isChecked());
    hide->trigger();
    EXPECT_TRUE(view->optionsNavigationPane().bookmarks.hideAfterUse);
    // Small is the size in use at first and adds nothing, so the tree's starting size is the base
    // for the other two.
    const qreal small = tree()->font().pointSizeF();
    ASSERT_GT(small, 0);
    EXPECT_TRUE(menuAction(menu, QStringLiteral("小"))->isChecked());
    // Going large, then medium, then small checks that each size is measured from the same base
    // rather than added to the last one: 4, then 2, then 0 points above it, not 6 after medium.
    const std::pair<const char*, qreal> sizes[] = {{"大", 4}, {"中", 2}, {"小", 0}};
    for (const auto& [text, delta] : sizes) {
        menuAction(menu, QString::fromUtf8(text))->trigger();
        EXPECT_DOUBLE_EQ(tree()->font().pointSizeF(), small + delta) << text;
        // Items with their own font must follow the size too, which is why the bold first chapter
        // is checked and not only the tree's font.
        EXPECT_DOUBLE_EQ(tree()->topLevelItem(0)->font(0).pointSizeF(), small + delta) << text;
        EXPECT_TRUE(tree()->topLevelItem(0)->font(0).bold()) << text; // styled entries keep their style
    }
}

TEST_F(BookmarksFixture, OutlineIsReadOnceAfterLoadAndDroppedOnClear) {
    loadStandardOutline();
    // Neither refreshing the pane nor showing the bookmarks page again reads the outline a second
    // time.
    view->navigationPane()->refresh();
    view->navigationPane()->pageButtonClick(NavigationPageKind::Bookmarks);
    EXPECT_EQ(navigation->outlineReads, 1);
    // Clearing the viewer empties the tree. The next load reads the new outline and brings the
    // count to two.
    view->clear();
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    navigation->outline = {entry(QStringLiteral("Other"), 1)};
    view->loadFromFile(QStringLiteral("other.pdf"));
    EXPECT_EQ(navigation->outlineReads, 2);
    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    EXPECT_EQ(tree()->topLevelItem(0)->text(0), QStringLiteral("Other"));
}

TEST_F(BookmarksFixture, TreeFontFollowsTheViewerFont) {
    loadStandardOutline();
    // Medium adds 2 points, so a viewer font of 15 points gives a tree font of 17.
    view->navigationPane()->setBookmarksTextSize(viewer::BookmarksTextSize::Medium);
    QFont font = view->font();
    font.setPointSizeF(15);
    view->setFont(font);
    EXPECT_DOUBLE_EQ(tree()->font().pointSizeF(), 17);
}

TEST_F(BookmarksFixture, RightClickSelectsAnUnselectedNodeAndKeepsASelectedOne) {
    loadStandardOutline();
    // Sends the press and the release straight to the viewport, with the right button held on
    // press and released on release, so the tree sees a full right click at the item's centre.
    auto rightPress = [&](QTreeWidgetItem* target) {
        const QPointF at = tree()->visualItemRect(target).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, tree()->viewport()->mapToGlobal(at), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(tree()->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, tree()->viewport()->mapToGlobal(at),
                            Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree()->viewport(), &release);
    };
    item(QStringLiteral("第一章"))->setSelected(true);
    item(QStringLiteral("1.1"))->setSelected(true);
    // A right press on an entry that is already selected keeps both selected entries.
    rightPress(item(QStringLiteral("1.1")));
    EXPECT_EQ(tree()->selectedItems().size(), 2);
    // A right press on an unselected entry replaces the selection with that entry alone.
    rightPress(item(QStringLiteral("第二章")));
    ASSERT_EQ(tree()->selectedItems().size(), 1);
    EXPECT_EQ(page()->selectedItem(), item(QStringLiteral("第二章")));
    EXPECT_EQ(runs, 0); // a right click never navigates
}
