/*
 * Shows the document outline as a tree. ensureOutline reads host()->document()->outline() once per
 * document into m_outline. addItems then creates one item per node and stores, under kNodeRole, an
 * index into m_nodes, whose pointers point into m_outline. m_outline must therefore stay unchanged
 * while the tree is built from it; documentCleared empties all three together. goToBookmark runs
 * the selected node's operation through the host. The menus add printing, expanding and text-size
 * settings held in m_options, which is used without null checks.
 */
#include "viewer/panes/BookmarksPage.h"

#include "viewer/panes/PaneGlyphs.h"

#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <set>

namespace viewer {

namespace {

// Each item stores an index into m_nodes under this role, not a pointer, and node() checks that
// index.
constexpr int kNodeRole = Qt::UserRole + 1;

// A tree whose selected node is used by a further left click on it or by Enter.
class BookmarkTree : public QTreeWidget {
public:
    explicit BookmarkTree(BookmarksPage* page) : QTreeWidget(page), m_page(page) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint pos = event->position().toPoint();
        QTreeWidgetItem* item = itemAt(pos);
        // Clicks left of the item's rectangle, on the indentation or branch indicator, do not
        // count as clicks on the text.
        const bool onText = item && pos.x() >= visualItemRect(item).left();
        // Computed before the base handler runs, because the base handler changes the selection. A
        // plain left click on an item that is already selected opens it.
        const bool wasSelected = onText && item->isSelected() && event->button() == Qt::LeftButton &&
                                 !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
        // A right click on an unselected item replaces the selection, so the context menu acts on
        // that item.
        if (event->button() == Qt::RightButton && item && !item->isSelected()) {
            clearSelection();
            setCurrentItem(item);
        }
        QTreeWidget::mousePressEvent(event);
        if (wasSelected) m_page->goToBookmark();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter and Return are consumed here and never reach the tree's default handling.
            m_page->goToBookmark();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }

private:
    BookmarksPage* m_page;
};

} // namespace

BookmarksPage::BookmarksPage(PaneHost* host, BookmarksPageOptions* options, QWidget* parent)
    : NavigationPanePage(NavigationPageKind::Bookmarks, QStringLiteral("书签"),
                         QStringLiteral("PDFVIEWER_BOOKMARKSBUTTON"), host, parent),
      m_options(options) {
    setObjectName(QStringLiteral("bookmarksPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new BookmarkTree(this);
    m_tree->setObjectName(QStringLiteral("bookmarksTree"));
    m_tree->setHeaderHidden(true);
    // Extended selection lets several bookmarks be printed together.
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setExpandsOnDoubleClick(false);
    // The selection stays visible when the tree loses the focus.
    QPalette palette = m_tree->palette();
    // The inactive highlight colors are copied from the active ones.
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    m_tree->setPalette(palette);
    layout->addWidget(m_tree);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &BookmarksPage::showNodeMenu);
    // Needs host() and m_options to be valid before construction ends.
    applyTextSize();
}

BookmarksPage::~BookmarksPage() = default;

void BookmarksPage::documentLoaded() {
    // Only clears the tree; the outline is read later, when hasContent is called.
    documentCleared();
}

void BookmarksPage::documentCleared() {
    m_tree->clear();
    m_nodes.clear();
    m_outline.clear();
    m_outlineRead = false;
}

bool BookmarksPage::hasContent() {
    ensureOutline();
    return !m_outline.empty();
}

void BookmarksPage::ensureOutline() {
    // When no document is loaded the outline is not marked read, so a later call tries again.
    if (m_outlineRead || !host()->isDocumentLoaded()) return;
    m_outlineRead = true;
    m_outline = host()->document()->outline(); // none when it cannot be read
    fillTree();
}

void BookmarksPage::fillTree() {
    m_tree->clear();
    m_nodes.clear();
    addItems(nullptr, m_outline);
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
}

void BookmarksPage::addItems(QTreeWidgetItem* parent, const std::vector<OutlineNode>& nodes) {
    for (const OutlineNode& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, node.title);
        // The index is taken before push_back, so it equals the node's position in m_nodes.
        item->setData(0, kNodeRole, int(m_nodes.size()));
        // This pointer refers to an element of m_outline and stays valid only while that vector is
        // left unchanged.
        m_nodes.push_back(&node);
        if (node.color && node.color->isValid()) item->setForeground(0, *node.color);
        if (node.bold || node.italic) {
            QFont font = m_tree->font();
            font.setBold(node.bold);
            font.setItalic(node.italic);
            item->setFont(0, font);
        }
        addItems(item, node.children);
        // Expanded only after the children exist. An item with no children is never expanded,
        // whatever its open flag says.
        item->setExpanded(node.open && !node.children.empty());
    }
}

const OutlineNode* BookmarksPage::node(const QTreeWidgetItem* item) const {
    if (!item) return nullptr;
    bool ok = false;
    const int index = item->data(0, kNodeRole).toInt(&ok);
    // The index is rejected when the role holds no integer or the index is out of range.
    return ok && index >= 0 && index < int(m_nodes.size()) ? m_nodes[size_t(index)] : nullptr;
}

QTreeWidgetItem* BookmarksPage::selectedItem() const {
    QTreeWidgetItem* current = m_tree->currentItem();
    // Prefers the current item when it is selected, otherwise the first selected item.
    if (current && current->isSelected()) return current;
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void BookmarksPage::goToBookmark() {
    const OutlineNode* entry = node(selectedItem());
    if (!entry) return;
    if (entry->operation) host()->executeOperation(entry->operation);
    emit bookmarkUsed();
}

bool BookmarksPage::canExpandCurrentBookmark() const {
    QTreeWidgetItem* item = selectedItem();
    return item && item->childCount() > 0 && !item->isExpanded();
}

void BookmarksPage::expandCurrentBookmark() {
    if (canExpandCurrentBookmark()) selectedItem()->setExpanded(true);
}

bool BookmarksPage::anyExpanded() const {
    // Walks every level of the tree, not only the top level.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->childCount() > 0 && (*it)->isExpanded()) return true;
    return false;
}

void BookmarksPage::expandCollapseTopLevelBookmarks() {
    if (m_tree->topLevelItemCount() == 0) return;
    // A toggle: if any item is expanded, every item with children at any depth collapses;
    // otherwise they all expand.
    const bool expand = !anyExpanded();
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->childCount() > 0) (*it)->setExpanded(expand);
    m_tree->scrollToItem(m_tree->topLevelItem(0));
}

void BookmarksPage::applyTextSize() {
    QFont font = host()->widget()->font();
    const int delta = bookmarksTextSizeDelta(m_options->textSize);
    // A point size takes the delta as is. A pixel size takes it converted from points: at 96 dpi a
    // delta of 2 adds lround(2.67), which is 3 pixels.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + delta);
    else if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() + int(std::lround(delta * logicalDpiY() / 72.0)));
    m_tree->setFont(font);
    // Items with their own style keep it in the new size.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const OutlineNode* entry = node(*it);
        if (!entry || (!entry->bold && !entry->italic)) continue;
        QFont styled = font;
        styled.setBold(entry->bold);
        styled.setItalic(entry->italic);
        (*it)->setFont(0, styled);
    }
}

void BookmarksPage::changeEvent(QEvent* event) {
    NavigationPanePage::changeEvent(event);
    // The base handler runs first. A font change, such as one inherited from the viewer, reapplies
    // the size delta.
    if (event->type() == QEvent::FontChange) applyTextSize(); // the viewer's font changed
}

void BookmarksPage::fillNodeMenu(QMenu& menu) {
    QAction* go =
        menu.addAction(paneGlyph(QStringLiteral("PDFVIEWER_BOOKMARKSBUTTON")), QStringLiteral("转到书签"));
    // The action is always shown, but it is disabled when nothing is selected.
    go->setEnabled(selectedItem() != nullptr);
    connect(go, &QAction::triggered, this, &BookmarksPage::goToBookmark);
    // The two print actions appear only when the host can print and at least one bookmark is
    // selected.
    if (!host() || !host()->canPrint() || m_tree->selectedItems().isEmpty()) return;
    QAction* pages = menu.addAction(QStringLiteral("打印页(s)"));
    pages->setObjectName(QStringLiteral("printBookmarkPages"));
    connect(pages, &QAction::triggered, this, [this] {
        const std::vector<int> numbers = pagesToPrint(false);
        if (!numbers.empty()) host()->printPages(numbers);
    });
    QAction* sections = menu.addAction(QStringLiteral("打印章节(s)"));
    sections->setObjectName(QStringLiteral("printBookmarkSections"));
    connect(sections, &QAction::triggered, this, [this] {
        const std::vector<int> numbers = pagesToPrint(true);
        if (!numbers.empty()) host()->printPages(numbers);
    });
}

// The page of the section after an item: its next sibling's, else that of the next sibling of
// the nearest ancestor that has one, else one past the last page (1-based).
int BookmarksPage::nextSectionPage(QTreeWidgetItem* item) const {
    // Walks up from the item. The first level that has a next sibling decides the result,
    // returning -1 if that sibling has no page.
    for (QTreeWidgetItem* at = item; at; at = at->parent()) {
        QTreeWidgetItem* parent = at->parent();
        const int index = parent ? parent->indexOfChild(at) : m_tree->indexOfTopLevelItem(at);
        const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
        if (index + 1 < count) {
            QTreeWidgetItem* next = parent ? parent->child(index + 1) : m_tree->topLevelItem(index + 1);
            const OutlineNode* entry = node(next);
            if (entry && entry->pageIndex >= 0) return entry->pageIndex + 1;
            return -1;
        }
    }
    const std::shared_ptr<DocumentSource> document = host() ? host()->document() : nullptr;
    // No later section exists: one past the last page, or 1 when there is no document.
    return (document ? document->pageCount() : 0) + 1;
}

std::vector<int> BookmarksPage::pagesToPrint(bool sections) const {
    std::set<int> numbers;
    const int count = host() && host()->document() ? host()->document()->pageCount() : 0;
    for (QTreeWidgetItem* selected : m_tree->selectedItems())
        for (QTreeWidgetItem* item = selected; item; item = item->childCount() ? item->child(0) : nullptr) {
            const OutlineNode* entry = node(item);
            if (!entry || entry->pageIndex < 0) continue;
            const int page = entry->pageIndex + 1;
            numbers.insert(page);
            if (!sections) continue;
            const int next = nextSectionPage(item);
            if (next < 0) continue;
            // Adds the pages strictly between the two in either order. Example: a section at page
            // 3 whose next section starts at 7 gives 3, 4, 5, 6. For the last section, next is
            // pageCount + 1, so the range runs to the last page.
            for (int p = std::min(page, next) + 1; p < std::max(page, next); ++p)
                numbers.insert(p);
        }
    std::vector<int> result;
    // The set already makes the pages unique and ascending; numbers outside 1 to pageCount are
    // dropped here.
    for (int n : numbers)
        if (n >= 1 && n <= count) result.push_back(n);
    return result;
}

void BookmarksPage::fillOptionsMenu(QMenu& menu) {
    QAction* expandCurrent = menu.addAction(paneGlyph(QStringLiteral("PDFVIEWER_EXPANDBOOKMARKBUTTON")),
                                            QStringLiteral("展开当前书签"));
    expandCurrent->setEnabled(canExpandCurrentBookmark());
    connect(expandCurrent, &QAction::triggered, this, &BookmarksPage::expandCurrentBookmark);

    QAction* topLevel =
        menu.addAction(anyExpanded() ? QStringLiteral("折叠顶级书签") : QStringLiteral("展开顶级书签"));
    topLevel->setEnabled(m_tree->topLevelItemCount() > 0);
    connect(topLevel, &QAction::triggered, this, &BookmarksPage::expandCollapseTopLevelBookmarks);

    QAction* hide = menu.addAction(QStringLiteral("使用后隐藏"));
    hide->setCheckable(true);
    hide->setChecked(m_options->hideAfterUse);
    // The setting is written into the shared options as soon as the action is toggled.
    connect(hide, &QAction::toggled, this, [this](bool on) { m_options->hideAfterUse = on; });

    QMenu* sizes = menu.addMenu(QStringLiteral("文本大小"));
    // The group is exclusive by default, so only one size stays checked. Its parent is the
    // submenu.
    auto* group = new QActionGroup(sizes);
    const std::pair<const char*, BookmarksTextSize> entries[] = {{"小", BookmarksTextSize::Small},
                                                                 {"中", BookmarksTextSize::Medium},
                                                                 {"大", BookmarksTextSize::Large}};
    for (const auto& [caption, size] : entries) {
        QAction* action = sizes->addAction(QString::fromUtf8(caption));
        action->setCheckable(true);
        action->setChecked(m_options->textSize == size);
        group->addAction(action);
        // Copied because lambdas cannot capture structured bindings before C++20.
        const BookmarksTextSize chosen = size;
        connect(action, &QAction::triggered, this, [this, chosen] {
            // Choosing the size already in use does nothing.
            if (m_options->textSize == chosen) return;
            m_options->textSize = chosen;
            applyTextSize();
        });
    }
    menu.addSeparator();
    // The node commands follow the options, after a separator.
    fillNodeMenu(menu);
}

void BookmarksPage::showNodeMenu(const QPoint& position) {
    QTreeWidgetItem* item = m_tree->itemAt(position);
    // No menu opens on empty space or on an unselected item. BookmarkTree's right-click handling
    // has already selected the item under the cursor.
    if (!item || !item->isSelected()) return;
    QMenu menu(this);
    fillNodeMenu(menu);
    menu.exec(m_tree->viewport()->mapToGlobal(position));
}

} // namespace viewer
