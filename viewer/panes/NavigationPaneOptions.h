// Settings of the navigation pane beside the page view: whether it shows, which page is open and
// how, which pages are offered, and how the bookmarks behave.
#pragma once

#include <QIcon>

namespace viewer {

enum class NavigationPageKind { None, Thumbnails, Bookmarks, Attachments, SearchResults };
enum class PaneWindowState { Normal, Minimized, Maximized };
// Three-way visibility: bDefault shows a page when it has something to show.
enum class DefaultBoolean { False, True, Default };
enum class BookmarksTextSize { Small, Medium, Large };

struct NavigationPageOptions {
    DefaultBoolean visible = DefaultBoolean::Default;
    QIcon glyph; // the page button's picture; none: the page's own
};

struct BookmarksPageOptions : NavigationPageOptions {
    bool hideAfterUse = false;
    BookmarksTextSize textSize = BookmarksTextSize::Small;
};

struct NavigationPaneOptions {
    bool visible = false;
    NavigationPageKind activePage = NavigationPageKind::None;
    PaneWindowState activePageState = PaneWindowState::Minimized;
    NavigationPageOptions thumbnails;
    BookmarksPageOptions bookmarks;
    NavigationPageOptions attachments;
    NavigationPageOptions searchResults; // shown by default while it holds a search
};

// Points added to the tree font for each text size (small, medium, large).
inline int bookmarksTextSizeDelta(BookmarksTextSize size) {
    switch (size) {
    case BookmarksTextSize::Medium:
        return 2;
    case BookmarksTextSize::Large:
        return 4;
    case BookmarksTextSize::Small:
        break;
    }
    return 0;
}

} // namespace viewer
