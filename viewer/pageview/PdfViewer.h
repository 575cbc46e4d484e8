// The page view: a vertically scrolling sequence of pages with zoom, rotation, the current page,
// background rendering with a render delay after zooming, and the two-level page cache. It owns
// the navigation pane on its left and is the pane's host (ViewerPaneHost).
#pragma once

#include "viewer/base/DocumentSource.h"
#include "viewer/base/PageGeometry.h"
#include "viewer/base/ViewTypes.h"
#include "viewer/pageview/ClickCounter.h"
#include "viewer/pageview/ViewStateHistory.h"
#include "viewer/panes/NavigationPaneOptions.h"
#include "viewer/render/PageCacheStorage.h"
#include "viewer/render/PageRenderQueue.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QContextMenuEvent;
class QMenu;
class QPainter;
class QTemporaryDir;

namespace viewer {

class DesktopServices;
class NavigationPane;
class PaneHost;
class FindPanel;

enum class ZoomMode { None, PageWidth, Pages };
enum class PageLayout { Default, SinglePageContinuous };
class PdfViewer : public QAbstractScrollArea, private PageRenderClient {
    Q_OBJECT
public:
    static constexpr int kPageGap = 30; // pixels between pages at 100 percent
    static constexpr int kRendererInterval = PageRenderQueue::kRendererInterval; // ms between two queue steps
    static constexpr int kPasswordAttemptsLimit = 3;

    explicit PdfViewer(QWidget* parent = nullptr);
    ~PdfViewer() override;

    // Where documents come from (the engine in the program, a fake in tests).
    void setDocumentSourceFactory(DocumentSourceFactory factory);
    // Asked for passwords; without one the viewer shows its own password dialog.
    void setPasswordProvider(DocumentSource::PasswordProvider provider);

    // Opens a document. On failure the view is left empty and the exception passes on.
    void loadFromFile(const QString& path);
    void clear();
    bool isDocumentLoaded() const;
    DocumentSource* document() const { return m_document.get(); }
    // The same document, for views that draw it beside this one (the page thumbnails).
    std::shared_ptr<DocumentSource> sharedDocument() const { return m_document; }
    int pageCount() const { return int(m_pages.size()); }

    int currentPageIndex() const { return m_selPageIndex < 0 ? 0 : m_selPageIndex; }
    void setCurrentPageIndex(int index);
    int selPageIndex() const { return m_selPageIndex; }
    void goToFirstPage();
    void goToPrevPage();
    void goToNextPage();
    void goToLastPage();

    int zoomFactor() const { return m_zoomFactor; }
    void setZoomFactor(int factor);
    int minZoomFactor() const { return m_minZoomFactor; }
    int maxZoomFactor() const { return m_maxZoomFactor; }
    int zoomStep() const { return m_zoomStep; }
    void setZoomStep(int step) { m_zoomStep = step > 0 ? step : 1; }
    void zoomIn();
    void zoomOut();
    bool canZoomIn() const { return isDocumentLoaded() && m_zoomFactor < m_maxZoomFactor; }
    bool canZoomOut() const { return isDocumentLoaded() && m_zoomFactor > m_minZoomFactor; }
    ZoomMode zoomMode() const { return m_zoomMode; }
    void setZoomMode(ZoomMode mode);

    RotationAngle rotationAngle() const { return m_rotation; }
    void setRotationAngle(RotationAngle angle);
    void rotateClockwise();
    void rotateCounterclockwise();

    bool handTool() const { return m_handTool; }
    void setHandTool(bool on);

    PageLayout pageLayout() const { return m_pageLayout; }
    void setPageLayout(PageLayout layout);

    int renderContentDelay() const { return m_renderContentDelay; }
    void setRenderContentDelay(int ms);
    bool isDocumentZooming() const { return m_isDocumentZooming; }

    bool highlightCurrentPage() const { return m_highlightCurrentPage; }
    void setHighlightCurrentPage(bool on);

    // Where outside addresses are opened when no handler of hyperlinkClick took the click, and
    // where attachments are opened and saved when no handler took them.
    void setDesktopServices(DesktopServices* desktop) { m_desktop = desktop; }

    // Runs what an activated link or bookmark does, then clears the focused link. Never throws:
    // an error is reported through errorOccurred.
    void executeOperation(const InteractiveOperationPtr& operation);
    // Shows a place of the document: an XYZ target with a point brings that point to the
    // top-left corner and sets its zoom; other targets bring their page into view at the current
    // zoom. Targets outside the document are ignored.
    void showDocumentPosition(const ViewTarget& target);
    // Raises hyperlinkClick; when no handler took it, an address that passes the safety check of
    // viewer/ExternalUrl.h is opened on the desktop. Empty addresses do nothing.
    void openUri(const QString& address);

    // The history of views.
    bool canGoToPrevView() const { return m_history.canGoToPrev(); }
    bool canGoToNextView() const { return m_history.canGoToNext(); }
    void goToPrevView();
    void goToNextView();
    // Starts a new history holding the current view.
    void clearViewStateHistory();
    const ViewStateHistory& viewStateHistory() const { return m_history; }
    // The time source of the history's states (tests give their own).
    void setViewHistoryClock(ViewStateHistory::Clock clock) { m_history.setClock(std::move(clock)); }

    // Links of a page, read on first use and kept until the document goes.
    const std::vector<PageLink>& pageLinks(int index);
    struct LinkRef {
        int page = -1;
        int index = -1;
        bool isValid() const { return page >= 0 && index >= 0; }
        bool operator==(const LinkRef&) const = default;
    };
    // The topmost link under a viewport point (the last one in the page's order), or none.
    LinkRef linkAt(const QPoint& viewportPoint);
    // A link's rectangle in viewport coordinates.
    QRectF linkRect(const LinkRef& link);
    LinkRef focusedLink() const { return m_focusedLink; }
    // Annotations with text for the reader (see PageNote), read on first use and kept until the
    // document goes; the topmost one under a viewport point (a LinkRef into pageNotes), or none.
    const std::vector<PageNote>& pageNotes(int index);
    LinkRef noteAt(const QPoint& viewportPoint);
    // The hint shown while the mouse rests on a note: author, date and contents, as rich text
    // with everything from the document escaped.
    static QString noteHint(const PageNote& note);
    // The popup that a click on a note opens over the page; null while none is open. Esc, its
    // close button and the next press on the page close it.
    QWidget* notePopup() const;
    void showNotePopup(const LinkRef& note);
    void closeNotePopup();
    // Moves the keyboard focus to the next or previous link in page order; false when there is
    // none (the focus then leaves the links).
    bool focusNextLink(bool forward);
    // Maps a page's user space onto its picture at the current zoom and rotation.
    PageGeometry pageGeometry(int index) const;

    // Page rectangle in viewport coordinates; the page's size in pixels at 100 percent.
    QRect pageBounds(int index) const;
    QSize pageSize100(int index) const;
    // First and last page that intersect the viewport (-1 when none).
    int firstVisiblePage() const { return m_firstVisible; }
    int lastVisiblePage() const { return m_lastVisible; }
    const PageCacheStorage& cache() const { return m_renderQueue.cache(); }
    int activeRenderTaskCount() const { return m_renderQueue.activeTaskCount(); }
    int queuedRenderCount() const { return m_renderQueue.queuedCount(); }
    bool isRenderQueueIdle() const { return m_renderQueue.isIdle(); }
    int renderCount() const { return m_renderQueue.renderCount(); }
    // 1 to 4: how many quick clicks the last mouse press completed.
    int lastClickCount() const { return m_clicks.count(); }

    // The navigation pane on the left (thumbnails, bookmarks, attachments) and its options; the
    // options carry the pane's live active page and state.
    NavigationPane* navigationPane() const { return m_navigationPane; }
    // What the pane and its pages see of this view.
    PaneHost* paneHost() const { return m_paneHost; }
    NavigationPaneOptions optionsNavigationPane() const;
    void setOptionsNavigationPane(const NavigationPaneOptions& options);

    // Where files and addresses are handed to the desktop (the system's when none is set).
    DesktopServices* desktopServices() const;
    // Attachment `index` of the document's attachments(): offered to attachmentOpen, and unless a
    // handler takes it, written into the document's temporary folder and opened by the desktop.
    // Throws with the message for the user when the data cannot be read or written.
    void openAttachment(int index);
    // Offered to attachmentSave; unless a handler takes it, saved where the user chooses.
    void saveAttachment(int index);
    // The document's temporary folder for opened attachments; empty until one was opened. It is
    // removed with the document.
    QString attachmentFolder() const;

    // Find panel and text search. A search runs on a worker thread; its result arrives later
    // (searchFinished). Highlights of every match are made for the visible pages.
    FindPanel* findPanel() const { return m_findPanel; }
    bool isFindPanelVisible() const;
    void showFindPanel();
    void hideFindPanel();
    bool isSearching() const { return m_searchRun != nullptr; }
    QString searchString() const { return m_searchString; }
    void findNext(bool backward = false);
    // Shows the find panel with the text and searches forward from the current page; the end of
    // the search goes to done instead of the end-of-search messages (for searches the user did
    // not type: a help target).
    void findText(const QString& text, std::function<void(TextFindStatus)> done);
    // Asks a running search to stop (the window's "终止"); it ends as aborted, silently.
    void stopSearch();
    // Lists every match of the find panel's text in the navigation pane's "搜索结果" page.
    void findAll();
    // Selects a match and brings it into view (the results list).
    void showTextMatch(int pageIndex, const std::vector<QRectF>& rects);
    int searchMatchPage() const { return m_searchMatch.pageIndex; }
    const std::vector<QRectF>& searchMatchRects() const { return m_searchMatch.rects; }
    // The matches highlighted on a page (each as its boxes); empty while not yet made.
    std::vector<std::vector<QRectF>> searchHighlights(int pageIndex) const;
    bool clearSearchStringOnClose() const { return m_clearSearchStringOnClose; }
    void setClearSearchStringOnClose(bool on) { m_clearSearchStringOnClose = on; }
    // Shows the end-of-search messages; by default an information box.
    void setInformationHandler(std::function<void(const QString&)> handler) {
        m_informationHandler = std::move(handler);
    }

    // Selection of text and images (PdfViewerSelection.cpp). Text selections are ranges of
    // caret places, one per page; an image selection is a region of one image.
    struct ImageSelection {
        int pageIndex = -1;
        QRectF bounds; // user space
        int imageId = -1;
        bool isValid() const { return pageIndex >= 0; }
        bool operator==(const ImageSelection&) const = default;
    };
    bool hasSelection() const { return !m_selectedText.empty() || m_selectedImage.isValid(); }
    const std::vector<TextRange>& selectedTextRanges() const { return m_selectedText; }
    const ImageSelection& selectedImage() const { return m_selectedImage; }
    TextPosition caretPosition() const { return m_caret; }
    // The selected text, or the bitmap of the selected image region; empty when the document
    // forbids extracting its content.
    QString selectedText() const;
    QImage selectedBitmap() const;
    void selectAll();
    void clearSelection();
    // Selects ranges of text (nothing when a range is invalid); brings the first into view.
    void selectText(const std::vector<TextRange>& ranges, bool makeVisible);
    // Selects what lies in a rectangle of the viewport: on every page it meets, the part of each
    // line inside it; without any text, the topmost image it meets on the first page that has
    // one. A left drag that starts beside the text and the images (or any left drag with Alt)
    // draws such a rectangle.
    void selectRect(const QRect& viewportRect, bool makeVisible);
    // The rectangle being dragged out, in viewport coordinates; empty when none.
    QRect selectionBand() const;
    // Whether copying is allowed at all: a document that permits extracting its content.
    bool canCopy() const;
    // Puts the selection on the clipboard; false when nothing was put there (no selection, or
    // a document that forbids extraction: then silently). A text selection over many pages is
    // gathered on a worker thread: copySelection then returns true at once, copyProgress
    // follows, and copyFinished says whether the clipboard got the text.
    bool copySelection();
    bool isCopying() const { return m_copyRun != nullptr; }
    // Cancels a copy that is gathering its text; the clipboard stays as it was.
    void stopCopy();
    // The boxes painted for the text selection on a page (user space).
    std::vector<QRectF> selectionBoxes(int pageIndex);
    // A point of the viewport in the user space of the page under it; -1 when none.
    int viewportToPage(const QPoint& point, QPointF& user) const;

    // Printing, offered when a host handles it and the document permits it; pages are 1-based
    // numbers, none for the print dialog's own choice.
    using PrintHandler = std::function<void(const std::vector<int>& pageNumbers)>;
    void setPrintHandler(PrintHandler handler) { m_printHandler = std::move(handler); }
    bool canPrint() const;
    void printPages(const std::vector<int>& pageNumbers);

    // Turns pages (0-based) by an angle of their own (90, -90 or 180) in the document; the view
    // and the thumbnails follow, and a save keeps it.
    void rotatePages(const std::vector<int>& pageIndexes, int angle);
    // The rotate-pages dialog for the selected page numbers (1-based); true when pages turned.
    bool showRotatePagesDialog(const std::vector<int>& selectedPageNumbers);
    // The document properties dialog (nothing without a document).
    void showDocumentProperties();

    // The attachment (index into the document's attachments()) whose file-attachment annotation
    // lies under a viewport point, the topmost of several; -1 when none.
    int attachmentAt(const QPoint& viewportPoint);

    // Right-click menus (PdfViewerMenus.cpp): which kind a point asks for, and the menu itself,
    // filled with the items and states of now.
    enum class ContextMenuKind { Page, Text, Image, Attachment };
    ContextMenuKind contextMenuKind(const QPoint& viewportPoint);
    std::unique_ptr<QMenu> createContextMenu(const QPoint& viewportPoint);

    // Form fields on the pages (PdfViewerForms.cpp). While editing is allowed, a click toggles a
    // check box or chooses a radio button, runs a push button's action, and lays an editor over a
    // text field, combo box or list box; Tab and Shift+Tab walk the fields after each page's links.
    // Read-only fields, and every field of a document that forbids filling in its form, keep their
    // values. Off after creation.
    bool allowFormEdit() const { return m_allowFormEdit; }
    void setAllowFormEdit(bool on);
    // The widgets of a page that can take the focus (visible, not of a signature field).
    const std::vector<FormWidget>& pageWidgets(int index);
    struct WidgetRef {
        int page = -1;
        int index = -1; // into pageWidgets(page)
        bool isValid() const { return page >= 0 && index >= 0; }
        bool operator==(const WidgetRef&) const = default;
    };
    // The topmost widget under a viewport point while editing is allowed, or none.
    WidgetRef widgetAt(const QPoint& viewportPoint);
    // The widget's rectangle in viewport coordinates.
    QRectF widgetRect(const WidgetRef& widget);
    // The focused widget (the focus walks links and widgets together), or none.
    WidgetRef focusedWidget();
    void setFocusedWidget(const WidgetRef& widget);
    // What a click on the widget does: toggles, chooses, presses, or opens the editor.
    void activateWidget(const WidgetRef& widget, const QPoint& viewportPoint = QPoint(-1, -1));
    // The editor over the focused widget; null while none is open.
    QWidget* fieldEditor() const { return m_fieldEditor; }
    bool isEditingField() const { return m_fieldEditor != nullptr; }
    // Whether the focused widget gets an editor: not read-only, the view not rotated, visible,
    // a document that permits filling in its form.
    bool canEditFocusedWidget();
    enum class EditorOpening { Plain, Key, Mouse };
    // Opens the editor of the focused widget; typed is the character that opened it by key.
    bool showFieldEditor(EditorOpening how, const QString& typed = QString());
    // Closes the editor; with accept, a changed value goes into the field.
    void hideFieldEditor(bool accept);
    // The document's field values changed as a whole (form data imported, form reset): the pages
    // and the widgets are read again.
    void formValuesChanged();

signals:
    // A field's value changed from the page view: the document is modified.
    void formFieldChanged();
    // Pages turned by rotatePages: the document changed.
    void pagesRotated();
    // These pages look different now (a form field's new value): views beside this one draw
    // them again.
    void pagesRedrawn(const QList<int>& pages);
    void selectionChanged();
    void findPanelShown();
    void findPanelHidden();
    void searchProgress(int pageIndex, int percent);
    void searchFinished(viewer::TextFindStatus status);
    void searchHighlightsReady(int pageIndex);
    void copyProgress(int percent);
    void copyFinished(bool copied);
    void documentLoaded();
    void documentUnloaded();
    void selectedPageChanged(int pageIndex);
    void zoomFactorChanged(int factor);
    void zoomModeChanged(viewer::ZoomMode mode);
    void rotationAngleChanged(viewer::RotationAngle angle);
    void handToolChanged(bool on);
    void pageLayoutChanged(viewer::PageLayout layout);
    // A page is painted whose bitmap is not ready; a handler that paints it sets *done.
    void customDrawPreRenderPage(QPainter* painter, const viewer::PreRenderPageInfo& info, bool* done);
    // The same for a page thumbnail of the thumbnail view attached to this viewer.
    void customDrawPreRenderPageThumbnail(QPainter* painter, const viewer::PreRenderPageInfo& info,
                                          bool* done);
    // A link to an outside address was activated; a handler that deals with it sets *handled.
    void hyperlinkClick(const QString& address, bool* handled);
    void attachmentOpen(const viewer::AttachmentInfo& attachment, bool* handled);
    void attachmentSave(const viewer::AttachmentInfo& attachment, bool* handled);
    // A page was painted from a finished bitmap for the first time since it was rendered.
    void pageBitmapPainted(int pageIndex);
    // The view history moved or grew: previous / next view may have become possible.
    void viewStateHistoryChanged();
    // An activated link or bookmark, or opening or saving an attachment, failed; the message is
    // for the user.
    void errorOccurred(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct ViewPage {
        QSize size100; // pixels at 100 percent, at least 1 x 1
        QRect bounds;  // content coordinates at the current zoom
        int row = 0;
    };

    void rebuildPages();
    void recalculateLayout();
    int computeAutoZoom() const;
    void updateScrollBars();
    QPoint contentOffset() const;
    void applyZoom(int factor, bool keepMode);
    void startRenderDelay();
    void renderDelayElapsed();
    void scrollToPage(int index);
    void setSelPageIndex(int index);
    void resyncSelPageIndex();
    void updateRenderWindow(bool force = false);
    void stopRenderer();
    // PageRenderClient.
    std::shared_ptr<DocumentSource> renderDocument() const override { return m_document; }
    int renderPageCount() const override { return pageCount(); }
    double renderPixelRatio() const override;
    int renderRotation() const override;
    void renderedPageChanged(int pageIndex, bool fresh) override;
    void paintPage(QPainter& painter, int index, const QRect& rect);
    bool askPassword(int attempt, std::string& password);
    void resetRenderer();
    int pageAtViewportPoint(const QPoint& point) const;
    void layoutNavigationPane();
    AttachmentInfo attachmentInfo(int index) const;
    // History and navigation (PdfViewerNavigation.cpp).
    ViewState currentViewState(ViewStateChangeType kind) const;
    void recordViewState(ViewStateChangeType kind, bool mayMerge = true);
    void applyViewState(const ViewState& state);
    void scrollToRect(const QRect& contentRect);
    QRect contentRectOfView(int pageIndex, const QRectF& pageRect) const;
    void setFocusedLink(const LinkRef& link);
    void updateLinkCursor(const QPoint& viewportPoint);
    void clearLinks();
    // Runs an attachment command; a failure reaches errorOccurred instead of the event loop.
    void runAttachmentCommand(void (PdfViewer::*command)(int), int index);

    DocumentSourceFactory m_factory;
    DocumentSource::PasswordProvider m_passwordProvider;
    std::shared_ptr<DocumentSource> m_document;
    std::vector<ViewPage> m_pages;
    int m_rowCount = 0;
    QSize m_contentSize;

    int m_selPageIndex = -1;
    int m_zoomFactor = 100;
    int m_minZoomFactor = 10;
    int m_maxZoomFactor = 500;
    int m_zoomStep = 10;
    ZoomMode m_zoomMode = ZoomMode::None;
    RotationAngle m_rotation = RotationAngle::Ra0;
    PageLayout m_pageLayout = PageLayout::Default;
    bool m_handTool = false;
    bool m_highlightCurrentPage = true;

    bool m_isDocumentLoading = false;
    bool m_isDocumentClearing = false;
    bool m_isDocumentZooming = false;
    bool m_destroying = false;
    int m_zoomProcessCount = 0;
    int m_resyncLockCount = 0;
    int m_layoutProcessCount = 0;

    int m_renderContentDelay = 100;
    QTimer m_renderContentTimer;

    // Renderer.
    PageRenderQueue m_renderQueue{this};
    int m_firstVisible = -1;
    int m_lastVisible = -1;
    float m_lastWindowFactor = 0;
    std::set<int> m_freshBitmaps; // stored but not yet painted

    // Mouse.
    ClickCounter m_clicks;
    int m_wheelAccumulator = 0;
    bool m_handDragging = false;
    QPoint m_dragStart;
    QPoint m_dragScrollStart;

    // Navigation pane and attachments.
    PaneHost* m_paneHost = nullptr;
    NavigationPane* m_navigationPane = nullptr;
    QWidget* m_paneScrollBarSpacer = nullptr;
    std::unique_ptr<QTemporaryDir> m_attachmentFolder;
    bool m_paneMaximized = false; // the page view has no room: its scroll bars are switched off
    Qt::ScrollBarPolicy m_savedScrollBarPolicies[2] = {Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded};
    LinkRef m_pressedLink;
    QPoint m_pressPosition;

    // Notes.
    void placeNotePopup();
    void notePressed(const QPoint& viewportPoint);
    void noteReleased(const QPoint& viewportPoint);
    bool noteKey(QKeyEvent* event);
    std::map<int, std::vector<PageNote>> m_notes;
    QWidget* m_notePopup = nullptr;
    LinkRef m_popupNote;
    LinkRef m_pressedNote;

    // Navigation.
    DesktopServices* m_desktop = nullptr;
    ViewStateHistory m_history;
    int m_updateCount = 0; // while above 0 the view is being changed as a whole: nothing is recorded
    std::map<int, std::vector<PageLink>> m_links;
    std::map<int, std::vector<PageAttachment>> m_pageAttachments;
    LinkRef m_focusedLink;

    PrintHandler m_printHandler;

    // Form fields.
    struct FieldEditorState {
        WidgetRef widget;
        FormWidget info; // the widget as the editor was opened
        bool modified = false;
        bool preparing = false;
        bool hiding = false;
    };
    int focusItemCount(int page);
    QRectF focusItemRect(int page, int index);
    bool formKey(QKeyEvent* event);
    bool fieldEditorKey(QKeyEvent* event);
    bool updateWidgetCursor(const QPoint& viewportPoint);
    void placeFieldEditor();
    void fitFieldEditorFont();
    void fieldChanged(int field);
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool m_allowFormEdit = false;
    std::map<int, std::vector<FormWidget>> m_widgets;
    QWidget* m_fieldEditor = nullptr;
    FieldEditorState m_editorState;

    // Selection.
    void resetSelection();
    bool selectionPress(QMouseEvent* event, int clickCount);
    void selectionMove(const QPoint& point);
    void selectionRelease(const QPoint& point);
    bool selectionKey(QKeyEvent* event);
    std::vector<TextRange> rangesBetween(const TextPosition& a, const TextPosition& b);
    void setTextSelection(std::vector<TextRange> ranges);
    void setImageSelection(const ImageSelection& selection);
    void setCaret(const TextPosition& position, bool makeVisible);
    void paintSelection(QPainter& painter, int index, const QRect& rect);
    void startSelectionBand(const QPoint& point);
    void paintSelectionBand(QPainter& painter);
    void makeSelectionVisible();
    struct CopyRun;
    void copyTextInBackground(std::vector<TextRange> ranges);
    void copyDone(const std::shared_ptr<CopyRun>& run, const QString& text);
    // Stops a copy and waits for its worker, before the document goes.
    void cancelCopy();
    QThreadPool m_copyPool;
    std::shared_ptr<CopyRun> m_copyRun;
    std::vector<TextRange> m_selectedText;
    ImageSelection m_selectedImage;
    std::map<int, std::vector<QRectF>> m_selectionBoxes;
    TextPosition m_caret, m_anchor;
    bool m_textDragging = false;
    bool m_imageDragging = false;
    bool m_bandDragging = false;
    QPoint m_bandStart, m_bandEnd; // content coordinates
    int m_pressPage = -1;
    QPointF m_pressUser;
    PageImage m_pressImage;

    // Find.
    struct SearchRun;
    struct HighlightKey {
        QString text;
        bool caseSensitive = false, wholeWords = false;
        bool operator==(const HighlightKey&) const = default;
    };
    void layoutFindPanel();
    void cancelSearch();
    void searchDone(const std::shared_ptr<SearchRun>& run, const TextFindResult& result);
    void clearSearchHighlights();
    void requestHighlights(int pageIndex);
    void paintFindMarks(QPainter& painter, int index, const QRect& rect);
    bool findKey(QKeyEvent* event);
    HighlightKey currentHighlightKey() const;
    FindPanel* m_findPanel = nullptr;
    QThreadPool m_searchPool;
    std::shared_ptr<SearchRun> m_searchRun;
    QString m_searchString;
    TextFindResult m_searchMatch;
    bool m_clearSearchStringOnClose = false;
    std::function<void(const QString&)> m_informationHandler;
    std::function<void(TextFindStatus)> m_findDone;
    HighlightKey m_highlightKey;
    std::map<int, std::vector<std::vector<QRectF>>> m_highlights;
    std::set<int> m_highlightsPending;
    int m_highlightGeneration = 0;
};

} // namespace viewer
