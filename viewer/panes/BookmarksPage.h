// The bookmarks page: the document's outline as a tree with the entries' colours and styles;
// going to a bookmark runs its action in the viewer.
#pragma once

#include "viewer/base/DocumentSource.h"
#include "viewer/panes/NavigationPanePage.h"

#include <vector>

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace viewer {

class BookmarksPage : public NavigationPanePage {
    Q_OBJECT
public:
    // `options` are the pane's options of this page, read and changed by the page's menu; they
    // outlive the page.
    BookmarksPage(PaneHost* host, BookmarksPageOptions* options, QWidget* parent);
    ~BookmarksPage() override;

    bool hasContent() override;
    bool hasOptionsMenu() const override { return true; }
    void fillOptionsMenu(QMenu& menu) override;
    void documentLoaded() override;
    void documentCleared() override;

    QTreeWidget* tree() const { return m_tree; }
    // The outline entry shown by a tree item (null for none).
    const OutlineNode* node(const QTreeWidgetItem* item) const;
    // The item the commands work on: the current item when selected, else the first selected.
    QTreeWidgetItem* selectedItem() const;
    // The pages "打印页(s)" (false) and "打印章节(s)" (true) print for the selected entries:
    // 1-based, sorted, each once.
    std::vector<int> pagesToPrint(bool sections) const;

    // Commands.
    void goToBookmark();
    void expandCurrentBookmark();
    bool canExpandCurrentBookmark() const;
    // Collapses every node when any node with children is expanded, else expands every node.
    void expandCollapseTopLevelBookmarks();
    bool anyExpanded() const;
    void applyTextSize();
    // Fills the popup of a node: "转到书签" (and nothing for printing, which the viewer does not offer).
    void fillNodeMenu(QMenu& menu);

signals:
    // A bookmark was used (its action ran).
    void bookmarkUsed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void ensureOutline();
    void fillTree();
    void addItems(QTreeWidgetItem* parent, const std::vector<OutlineNode>& nodes);
    int nextSectionPage(QTreeWidgetItem* item) const;
    void showNodeMenu(const QPoint& position);

    BookmarksPageOptions* m_options;
    QTreeWidget* m_tree = nullptr;
    bool m_outlineRead = false;
    std::vector<OutlineNode> m_outline;
    std::vector<const OutlineNode*> m_nodes; // item data indexes into this, in depth-first order
};

} // namespace viewer
