/*
 * Builds the navigation pane: a column of page buttons, a body with a caption header and a stack
 * of pages, and a size grip on the right, all children of the pane. Pages sit in four fixed slots
 * given by slot(), and m_pages, m_pageButtons, m_visible and each local option array follow that
 * same order. refresh() decides which pages and whether the pane show; setActivePage() and
 * setActivePageState() change what is open. updateWidgets() then applies that state to the widgets
 * and emits layoutChanged so the host lays itself out again. The host's load and unload signals
 * pass to every page first, and only then is visibility worked out again.
 */
#include "viewer/panes/NavigationPane.h"

#include "viewer/panes/AttachmentsPage.h"
#include "viewer/panes/BookmarksPage.h"
#include "viewer/panes/NavigationPanePage.h"
#include "viewer/panes/PaneGlyphs.h"
#include "viewer/panes/SearchResultsPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace viewer {

namespace {

// Width of the grip, and also the tolerance finishResize() uses to snap a drag to maximised or
// minimised.
constexpr int kGripWidth = 5;

// The pane's right edge: dragging it changes the pane's width; dropping it at the far right
// maximises the pane, at the pane's left edge minimises it.
class PaneSizeGrip : public QWidget {
public:
    PaneSizeGrip(NavigationPane* pane, PaneHost* host) : QWidget(pane), m_pane(pane), m_host(host) {
        setObjectName(QStringLiteral("navigationPaneSizeGrip"));
        setCursor(Qt::SizeHorCursor);
        setFixedWidth(kGripWidth);
    }

protected:
    // Only a left press starts a drag, so moves after any other button do nothing; the start width
    // is kept so a snap can restore it.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        m_dragging = true;
        m_startX = event->globalPosition().x();
        m_startWidth = m_pane->width();
        m_startPageSize = m_pane->pageSize();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_dragging) return;
        // Live resize, clamped between the button column and the host's width; setPageSize() also
        // raises it to at least minimizedWidth() + 1 and only relays out in the normal state.
        m_pane->setPageSize(std::clamp(widthAt(event), m_pane->minimizedWidth(), available()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release of another button during a drag is ignored and the drag goes on.
        if (!m_dragging || event->button() != Qt::LeftButton) return;
        m_dragging = false;
        // The width from before the drag goes along so that a snap to maximised or minimised
        // leaves the normal width unchanged.
        m_pane->finishResize(widthAt(event), available(), m_startPageSize);
    }

private:
    // Width follows the pointer's horizontal travel, truncated toward zero: start width 300, start
    // x 100.5, now 160.2 gives 300 + 59 = 359.
    int widthAt(QMouseEvent* event) const {
        return m_startWidth + int(event->globalPosition().x() - m_startX);
    }
    // The room the pane may take: the width of the host widget's contents.
    int available() const { return m_host->widget()->contentsRect().width(); }

    NavigationPane* m_pane;
    PaneHost* m_host;
    bool m_dragging = false;
    double m_startX = 0;
    int m_startWidth = 0;
    int m_startPageSize = 0;
};

// Header buttons take no focus, so clicking them leaves keyboard focus where it was.
QToolButton* makeHeaderButton(QWidget* parent, const QString& name, const QString& glyph) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(paneGlyph(glyph));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

NavigationPane::NavigationPane(PaneHost* host) : QWidget(host->widget()), m_host(host) {
    setObjectName(QStringLiteral("navigationPane"));
    setAutoFillBackground(true);
    // Scale from the logical dpi, never below 1: at 144 dpi it is 1.5, so the page size becomes
    // int(300 * 1.5 + 0.5) = 450.
    m_scale = std::max(1.0, host->widget()->logicalDpiX() / 96.0);
    m_pageSize = int(kDefaultPageSize * m_scale + 0.5);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_buttonColumn = new QWidget(this);
    m_buttonColumn->setObjectName(QStringLiteral("navigationPaneButtons"));
    // The button column scales the same way; 30 at 1.5 gives 45 pixels.
    m_buttonColumn->setFixedWidth(int(kButtonColumnWidth * m_scale + 0.5));
    auto* column = new QVBoxLayout(m_buttonColumn);
    column->setContentsMargins(2, 4, 2, 4);
    column->setSpacing(2);
    // One button per slot, hidden until refresh() marks its page visible; all four are created so
    // updateWidgets() can use every entry of m_pageButtons without a null check.
    const NavigationPageKind kinds[] = {NavigationPageKind::Thumbnails, NavigationPageKind::Bookmarks,
                                        NavigationPageKind::Attachments, NavigationPageKind::SearchResults};
    for (NavigationPageKind kind : kinds) {
        auto* button = new QToolButton(m_buttonColumn);
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(int(16 * m_scale), int(16 * m_scale)));
        button->hide();
        column->addWidget(button, 0, Qt::AlignHCenter);
        connect(button, &QToolButton::clicked, this, [this, kind] { pageButtonClick(kind); });
        m_pageButtons[size_t(slot(kind))] = button;
    }
    column->addStretch(1);
    row->addWidget(m_buttonColumn);

    m_body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    auto* header = new QWidget(m_body);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(6, 2, 2, 2);
    headerLayout->setSpacing(1);
    m_caption = new QLabel(header);
    m_caption->setObjectName(QStringLiteral("navigationPaneCaption"));
    m_caption->setTextFormat(Qt::PlainText);
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    headerLayout->addWidget(m_caption, 1);
    m_menuButton = makeHeaderButton(header, QStringLiteral("navigationPaneMenuButton"),
                                    QStringLiteral("PDFVIEWER_MENUBUTTON"));
    m_maximizeButton = makeHeaderButton(header, QStringLiteral("navigationPaneMaximizeButton"),
                                        QStringLiteral("PDFVIEWER_MAXIMIZEBUTTON"));
    m_minimizeButton = makeHeaderButton(header, QStringLiteral("navigationPaneMinimizeButton"),
                                        QStringLiteral("PDFVIEWER_MINIMIZEBUTTON"));
    headerLayout->addWidget(m_menuButton);
    headerLayout->addWidget(m_maximizeButton);
    headerLayout->addWidget(m_minimizeButton);
    connect(m_menuButton, &QToolButton::clicked, this, &NavigationPane::showOptionsMenu);
    connect(m_maximizeButton, &QToolButton::clicked, this, &NavigationPane::maximizeButtonClick);
    connect(m_minimizeButton, &QToolButton::clicked, this, &NavigationPane::minimizeButtonClick);
    bodyLayout->addWidget(header);
    m_stack = new QStackedWidget(m_body);
    bodyLayout->addWidget(m_stack, 1);
    row->addWidget(m_body, 1);

    // Added last, so the grip sits at the pane's right edge.
    m_grip = new PaneSizeGrip(this, host);
    row->addWidget(m_grip);

    // The bookmarks page keeps a pointer into m_options; setOptions() assigns to that member in
    // place, so the pointer stays valid. No thumbnails page is made here, so that slot stays empty
    // until setThumbnailsPage().
    m_bookmarks = new BookmarksPage(host, &m_options.bookmarks, this);
    m_attachments = new AttachmentsPage(host, this);
    installPage(m_bookmarks);
    installPage(m_attachments);
    m_searchResults = new SearchResultsPage(host, this);
    installPage(m_searchResults);
    // A search that adds or clears results can show or hide its page, so visibility is worked out
    // again.
    connect(m_searchResults, &SearchResultsPage::contentChanged, this, &NavigationPane::refresh);
    // hideAfterUse is read when a bookmark is used, so changing it takes effect at once.
    connect(m_bookmarks, &BookmarksPage::bookmarkUsed, this, [this] {
        if (m_options.bookmarks.hideAfterUse) setActivePageState(PaneWindowState::Minimized);
    });

    connect(host, &PaneHost::documentLoaded, this, &NavigationPane::onDocumentLoaded);
    connect(host, &PaneHost::documentUnloaded, this, &NavigationPane::onDocumentCleared);
    // Nothing is visible yet, so this hides the buttons and the body and reports the layout.
    updateWidgets();
}

NavigationPane::~NavigationPane() = default;

// None has no slot; every caller checks for -1 before indexing.
int NavigationPane::slot(NavigationPageKind kind) {
    switch (kind) {
    case NavigationPageKind::Thumbnails:
        return 0;
    case NavigationPageKind::Bookmarks:
        return 1;
    case NavigationPageKind::Attachments:
        return 2;
    case NavigationPageKind::SearchResults:
        return 3;
    case NavigationPageKind::None:
        break;
    }
    return -1;
}

// A page of a kind already installed replaces the old one, which is removed from the stack and
// deleted later.
void NavigationPane::installPage(NavigationPanePage* page) {
    const int index = slot(page->kind());
    if (index < 0) return;
    if (NavigationPanePage* old = m_pages[size_t(index)]) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
    m_pages[size_t(index)] = page;
    m_stack->addWidget(page);
    const NavigationPageOptions* pageOptions[] = {&m_options.thumbnails, &m_options.bookmarks,
                                                  &m_options.attachments, &m_options.searchResults};
    // A glyph set in the options overrides the page's own; a null glyph leaves the page's.
    if (!pageOptions[index]->glyph.isNull()) page->setGlyph(pageOptions[index]->glyph);
    QToolButton* button = m_pageButtons[size_t(index)];
    button->setIcon(page->glyph());
    button->setToolTip(page->caption());
    button->setAccessibleName(page->caption());
    // Keeps the button's icon in step with later glyph changes; the button is the connection's
    // context.
    connect(page, &NavigationPanePage::glyphChanged, button,
            [button, page] { button->setIcon(page->glyph()); });
}

// Pages of any other kind are refused. A page installed after a load missed the host's signal, so
// it is told about the document here.
void NavigationPane::setThumbnailsPage(NavigationPanePage* page) {
    if (!page || page->kind() != NavigationPageKind::Thumbnails) return;
    page->setParent(this);
    installPage(page);
    if (m_host->isDocumentLoaded()) page->documentLoaded();
    refresh();
}

NavigationPanePage* NavigationPane::page(NavigationPageKind kind) const {
    const int index = slot(kind);
    return index < 0 ? nullptr : m_pages[size_t(index)].data();
}

// m_options keeps the remembered active page; the live values replace it in the copy.
NavigationPaneOptions NavigationPane::options() const {
    NavigationPaneOptions result = m_options;
    result.activePage = m_activePage;
    result.activePageState = m_state;
    return result;
}

void NavigationPane::setOptions(const NavigationPaneOptions& options) {
    // Compared before m_options is overwritten, so the tree font is only rebuilt when the size
    // really changed.
    const bool textSizeChanged = options.bookmarks.textSize != m_options.bookmarks.textSize;
    m_options = options;
    const NavigationPageOptions* pageOptions[] = {&m_options.thumbnails, &m_options.bookmarks,
                                                  &m_options.attachments, &m_options.searchResults};
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i]) m_pages[i]->setGlyph(pageOptions[i]->glyph);
    // Visibility first, because setActivePage() only accepts a visible page.
    refresh();
    setActivePage(options.activePage);
    // After the page: with no active page, setActivePageState() forces minimised whatever the
    // options ask.
    setActivePageState(options.activePageState);
    if (textSizeChanged) m_bookmarks->applyTextSize();
}

void NavigationPane::setBookmarksHideAfterUse(bool on) {
    m_options.bookmarks.hideAfterUse = on;
}

// Setting the same size again does not rebuild the tree font.
void NavigationPane::setBookmarksTextSize(BookmarksTextSize size) {
    if (m_options.bookmarks.textSize == size) return;
    m_options.bookmarks.textSize = size;
    m_bookmarks->applyTextSize();
}

bool NavigationPane::isPageVisible(NavigationPageKind kind) const {
    const int index = slot(kind);
    return index >= 0 && m_visible[size_t(index)];
}

std::vector<NavigationPageKind> NavigationPane::visiblePages() const {
    std::vector<NavigationPageKind> result;
    for (NavigationPageKind kind : {NavigationPageKind::Thumbnails, NavigationPageKind::Bookmarks,
                                    NavigationPageKind::Attachments, NavigationPageKind::SearchResults})
        if (isPageVisible(kind)) result.push_back(kind);
    return result;
}

// A page is visible when its option says True, never when False, and with Default only while a
// document is loaded and the page has content.
void NavigationPane::refresh() {
    const bool loaded = m_host->isDocumentLoaded();
    const NavigationPageOptions* pageOptions[] = {&m_options.thumbnails, &m_options.bookmarks,
                                                  &m_options.attachments, &m_options.searchResults};
    bool any = false;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        NavigationPanePage* page = m_pages[i];
        bool visible = false;
        if (page) {
            switch (pageOptions[i]->visible) {
            case DefaultBoolean::True:
                visible = true;
                break;
            case DefaultBoolean::False:
                visible = false;
                break;
            case DefaultBoolean::Default:
                visible = loaded && page->hasContent();
                break;
            }
            // Hidden page widgets are hidden here; a visible page's widget is shown only when it
            // becomes active in updateWidgets().
            if (!visible) page->hide();
        }
        m_visible[i] = visible;
        any = any || visible;
    }
    // The pane itself needs a loaded document even when some page's option is True.
    m_shown = loaded && m_options.visible && any;
    // An active page that stopped being visible is dropped, which also minimises the pane.
    if (m_activePage != NavigationPageKind::None && !isPageVisible(m_activePage))
        setActivePage(NavigationPageKind::None);
    updateWidgets();
}

// Refreshes first, so a page that has just gained content can be opened.
void NavigationPane::openPage(NavigationPageKind kind) {
    refresh();
    if (!isPageVisible(kind)) return;
    setActivePage(kind);
    if (m_state == PaneWindowState::Minimized) setActivePageState(PaneWindowState::Normal);
}

// An invisible kind becomes None; choosing None minimises the pane. activePageChanged is emitted
// only on a real change.
void NavigationPane::setActivePage(NavigationPageKind kind) {
    if (!isPageVisible(kind)) kind = NavigationPageKind::None;
    if (kind == m_activePage) return;
    m_activePage = kind;
    if (kind == NavigationPageKind::None) setActivePageState(PaneWindowState::Minimized);
    updateWidgets();
    emit activePageChanged(kind);
}

// The previous state is recorded only on a real change; pageButtonClick() uses it to reopen the
// pane as it was.
void NavigationPane::setActivePageState(PaneWindowState state) {
    if (m_activePage == NavigationPageKind::None) state = PaneWindowState::Minimized;
    if (state == m_state) return;
    m_prevState = m_state;
    m_state = state;
    updateWidgets();
}

// Clicking the active page's button toggles it: Normal, then click gives Minimized with previous
// Normal, and a second click gives Normal again; from Maximized it goes back to Maximized. Another
// page's button opens that page, normal when the pane was minimised.
void NavigationPane::pageButtonClick(NavigationPageKind kind) {
    if (!isPageVisible(kind)) return;
    if (kind == m_activePage) {
        if (m_state == PaneWindowState::Minimized)
            // A pane that was minimised before opens normal rather than staying shut.
            setActivePageState(m_prevState == PaneWindowState::Minimized ? PaneWindowState::Normal
                                                                         : m_prevState);
        else
            setActivePageState(PaneWindowState::Minimized);
    } else {
        setActivePage(kind);
        if (m_state == PaneWindowState::Minimized) setActivePageState(PaneWindowState::Normal);
    }
    updateWidgets(); // the button's check mark follows the active page, not the click
}

// Maximised restores to normal, or minimised when no page is active; any other state maximises.
void NavigationPane::maximizeButtonClick() {
    if (m_state == PaneWindowState::Maximized)
        setActivePageState(m_activePage != NavigationPageKind::None ? PaneWindowState::Normal
                                                                    : PaneWindowState::Minimized);
    else
        setActivePageState(PaneWindowState::Maximized);
}

void NavigationPane::minimizeButtonClick() {
    setActivePageState(PaneWindowState::Minimized);
}

// A normal pane stays at least one pixel wider than the button column. Only the normal state uses
// this width, so the layout changes only then.
void NavigationPane::setPageSize(int width) {
    width = std::max(width, minimizedWidth() + 1);
    if (width == m_pageSize) return;
    m_pageSize = width;
    if (m_state == PaneWindowState::Normal) emit layoutChanged();
}

// Snaps at either end: with available 1000, a width of 995 or more maximises; with a 30-pixel
// column, 35 or less minimises. In both cases the width from before the drag stays.
void NavigationPane::finishResize(int width, int available, int widthBefore) {
    if (width >= available - kGripWidth) {
        setPageSize(widthBefore);
        setActivePageState(PaneWindowState::Maximized);
    } else if (width <= minimizedWidth() + kGripWidth) {
        setPageSize(widthBefore);
        setActivePageState(PaneWindowState::Minimized);
    } else {
        setPageSize(width);
    }
    // The page view changed its width: keep the current page in sight.
    if (m_host->isDocumentLoaded()) m_host->setCurrentPageIndex(m_host->currentPageIndex());
}

// The column's actual width, so it already includes the dpi scaling.
int NavigationPane::minimizedWidth() const {
    return m_buttonColumn->width();
}

// Every result is clamped to [0, available], with a negative available treated as 0; a minimised
// pane takes the width of its button column.
int NavigationPane::requiredWidth(int available) const {
    if (!m_shown) return 0;
    switch (m_state) {
    case PaneWindowState::Maximized:
        return std::max(available, 0);
    case PaneWindowState::Normal:
        return std::clamp(m_pageSize, 0, std::max(available, 0));
    case PaneWindowState::Minimized:
        break;
    }
    return std::clamp(minimizedWidth(), 0, std::max(available, 0));
}

QToolButton* NavigationPane::pageButton(NavigationPageKind kind) const {
    const int index = slot(kind);
    return index < 0 ? nullptr : m_pageButtons[size_t(index)];
}

// Pages learn of the document before refresh(), because hasContent() depends on it; then the
// remembered page reopens in the normal state, if it is visible.
void NavigationPane::onDocumentLoaded() {
    for (NavigationPanePage* page : m_pages)
        if (page) page->documentLoaded();
    refresh();
    setActivePage(m_options.activePage);
    if (m_activePage != NavigationPageKind::None) setActivePageState(PaneWindowState::Normal);
}

void NavigationPane::onDocumentCleared() {
    // The page the user had open is opened again for the next document that offers it.
    if (m_activePage != NavigationPageKind::None) m_options.activePage = m_activePage;
    for (NavigationPanePage* page : m_pages)
        if (page) page->documentCleared();
    // Minimised before refresh(), which then hides the pane because no document is loaded.
    setActivePageState(PaneWindowState::Minimized);
    refresh();
}

void NavigationPane::updateWidgets() {
    for (size_t i = 0; i < m_pages.size(); ++i) {
        QToolButton* button = m_pageButtons[i];
        button->setVisible(m_visible[i]);
        NavigationPanePage* page = m_pages[i];
        // Only the active page's button is checked, whatever was clicked.
        button->setChecked(page && page->kind() == m_activePage);
    }
    NavigationPanePage* active = page(m_activePage);
    const bool open = active && m_state != PaneWindowState::Minimized;
    m_body->setVisible(open);
    m_grip->setVisible(open && m_state == PaneWindowState::Normal);
    // The caption and menu button change only when a page is active; without one, the body is
    // hidden anyway.
    if (active) {
        m_stack->setCurrentWidget(active);
        active->show();
        m_caption->setText(active->caption());
        m_menuButton->setVisible(active->hasOptionsMenu());
    }
    const bool maximized = m_state == PaneWindowState::Maximized;
    m_maximizeButton->setIcon(paneGlyph(maximized ? QStringLiteral("PDFVIEWER_RESTOREBUTTON")
                                                  : QStringLiteral("PDFVIEWER_MAXIMIZEBUTTON")));
    // Emitted on every update, even when nothing about the width changed.
    emit layoutChanged();
}

// An active page whose menu ends up empty shows no popup; otherwise it opens just below the menu
// button.
void NavigationPane::showOptionsMenu() {
    NavigationPanePage* active = page(m_activePage);
    if (!active) return;
    QMenu menu(this);
    active->fillOptionsMenu(menu);
    if (menu.isEmpty()) return;
    menu.exec(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
}

} // namespace viewer
