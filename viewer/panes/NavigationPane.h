// The navigation pane on the left of the page view: a column of page buttons (thumbnails,
// bookmarks, attachments) and, when open, the active page with its caption and buttons. It is
// minimised (buttons only), normal (a page beside the view) or maximised (the whole control).
#pragma once

#include "viewer/panes/NavigationPaneOptions.h"
#include "viewer/panes/PaneHost.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <vector>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace viewer {

class AttachmentsPage;
class BookmarksPage;
class SearchResultsPage;
class NavigationPanePage;

class NavigationPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultPageSize = 300;  // width of a normal pane at 96 dpi
    static constexpr int kButtonColumnWidth = 30; // width of a minimised pane at 96 dpi

    // The pane is a child of the host's widget.
    explicit NavigationPane(PaneHost* host);
    ~NavigationPane() override;

    // The options with the live active page and state.
    NavigationPaneOptions options() const;
    void setOptions(const NavigationPaneOptions& options);
    const BookmarksPageOptions& bookmarksOptions() const { return m_options.bookmarks; }
    void setBookmarksHideAfterUse(bool on);
    void setBookmarksTextSize(BookmarksTextSize size);

    // Pages in their fixed order; the thumbnails slot stays empty until a thumbnail view is
    // installed (the pane takes ownership and shows it as its first page).
    NavigationPanePage* page(NavigationPageKind kind) const;
    void setThumbnailsPage(NavigationPanePage* page);
    BookmarksPage* bookmarks() const { return m_bookmarks; }
    AttachmentsPage* attachments() const { return m_attachments; }
    SearchResultsPage* searchResults() const { return m_searchResults; }
    // Shows a page (when it is visible) in a normal pane.
    void openPage(NavigationPageKind kind);

    bool isPageVisible(NavigationPageKind kind) const;
    std::vector<NavigationPageKind> visiblePages() const;
    // Whether the pane shows at all: a document is loaded, the pane is switched on and at least
    // one page is visible.
    bool isPaneShown() const { return m_shown; }

    NavigationPageKind activePage() const { return m_activePage; }
    void setActivePage(NavigationPageKind kind);
    PaneWindowState activePageState() const { return m_state; }
    PaneWindowState prevActivePageState() const { return m_prevState; }
    void setActivePageState(PaneWindowState state);

    // Width of a normal pane in pixels (scaled with the screen resolution).
    int pageSize() const { return m_pageSize; }
    void setPageSize(int width);
    int minimizedWidth() const;
    // The width the pane takes from a control `available` pixels wide; 0 when it does not show.
    int requiredWidth(int available) const;

    // What the buttons do.
    void pageButtonClick(NavigationPageKind kind);
    void maximizeButtonClick();
    void minimizeButtonClick();
    // Ends a drag of the pane's edge that made the pane `width` pixels wide, in a control
    // `available` pixels wide.
    void finishResize(int width, int available, int widthBefore);

    QToolButton* pageButton(NavigationPageKind kind) const;
    QToolButton* menuButton() const { return m_menuButton; }
    QToolButton* maximizeButton() const { return m_maximizeButton; }
    QToolButton* minimizeButton() const { return m_minimizeButton; }
    QWidget* sizeGrip() const { return m_grip; }

    // Works out again which pages are visible (after a load, a clear or an options change).
    void refresh();

signals:
    // The pane's width or visibility changed: the viewer lays itself out again.
    void layoutChanged();
    void activePageChanged(viewer::NavigationPageKind kind);

private:
    static int slot(NavigationPageKind kind);
    void installPage(NavigationPanePage* page);
    void onDocumentLoaded();
    void onDocumentCleared();
    void updateWidgets();
    void showOptionsMenu();

    PaneHost* m_host;
    NavigationPaneOptions m_options;
    std::array<QPointer<NavigationPanePage>, 4> m_pages;
    std::array<QToolButton*, 4> m_pageButtons{};
    std::array<bool, 4> m_visible{};
    BookmarksPage* m_bookmarks = nullptr;
    AttachmentsPage* m_attachments = nullptr;
    SearchResultsPage* m_searchResults = nullptr;
    NavigationPageKind m_activePage = NavigationPageKind::None;
    PaneWindowState m_state = PaneWindowState::Minimized;
    PaneWindowState m_prevState = PaneWindowState::Normal;
    int m_pageSize = kDefaultPageSize;
    double m_scale = 1.0;
    bool m_shown = false;

    QWidget* m_buttonColumn = nullptr;
    QWidget* m_body = nullptr;
    QLabel* m_caption = nullptr;
    QToolButton* m_menuButton = nullptr;
    QToolButton* m_maximizeButton = nullptr;
    QToolButton* m_minimizeButton = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_grip = nullptr;
};

} // namespace viewer
