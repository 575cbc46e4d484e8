// The viewer window: a ribbon with the document, navigation, view, export, skin and About
// commands, the page view, and a status bar with page and zoom controls.
#pragma once

#include "viewer/pageview/PdfViewer.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

class QAction;
class QEventLoop;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSlider;
class QSpinBox;
class QSvgRenderer;
class QToolButton;

namespace viewer {
class DesktopServices;
}

namespace app {

class AboutWindow;
class ProgressWindow;
class Ribbon;

class ViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "PDF阅读器";
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 400;

    ViewerWindow(viewer::DesktopServices* desktop, AboutWindow* about, QWidget* parent = nullptr);
    ~ViewerWindow() override;

    viewer::PdfViewer* pdfViewer() const { return m_viewer; }

    // Shows the window application-modal and returns when it is hidden again.
    void showModal();

    // The zoom box's text as a factor: trailing "%" removed, a whole number, else a decimal number
    // in the user's locale rounded half to even, else previous.
    static int parseZoomText(QString text, int previous);

    // Handlers (public so the window's behaviour can be driven directly).
    void updateControls();
    void openDocument();
    void closeDocument();
    void onDocumentLoaded();
    void onDocumentUnloaded();
    void onCurrentPageChanged(int pageIndex);
    void onZoomFactorChanged(int factor);
    void applyZoomBoxText();
    void onZoomSliderMoved(int position);
    void onPageBoxChanged(int value);
    void confirmOpeningAddress(const QString& address, bool* handled);
    void confirmOpeningAttachment(const viewer::AttachmentInfo& attachment, bool* handled);
    void saveAttachmentAs(const viewer::AttachmentInfo& attachment, bool* handled);
    void drawPagePlaceholder(QPainter* painter, const viewer::PreRenderPageInfo& info, bool* done);
    void applyPageLayoutChoice();
    void chooseSkin(const QString& skin);
    void showAbout();
    // Save: to the document's own file, enabled while a document is loaded and modified.
    // Save as: the save options dialog, then a file dialog (default suffix "pdf"), the producer
    // set, a progress window.
    void saveDocument();
    void saveDocumentAs();
    void printDocument();
    // The print dialog with pages (1-based) chosen; none: the dialog's own default.
    void printPages(const std::vector<int>& pageNumbers);
    // The find command: hides the find panel when it is shown, else shows it.
    void toggleFindPanel();
    // A search's progress in the status bar; "终止" asks the search to stop.
    void onSearchProgress(int pageIndex, int percent);
    void abortSearch();
    QWidget* searchProgressPanel() const { return m_searchPanel; }
    // TIFF (false) or PNG (true): options, target, then the export with a progress window.
    void exportPages(bool png);

    // "只读": form editing off and on. Form data ("导出", "导入", "重置"), enabled while the
    // document has a field that is no signature field; import and reset also need a document
    // that permits filling in its form. Export asks for a file and its type (the chosen filter
    // gives the format and the suffix), import for a file to read; errors leave through the
    // caller's guard.
    void toggleFormEditing();
    void exportFormData();
    void importFormData();
    void resetFormData();
    // "FDF Files (*.fdf)", then XFD, XML and TXT: as one filter string and as a list.
    static QString formDataFilter();
    static QStringList formDataFilters();
    // The file and the format ("fdf", "xfd", "xml", "txt") an export writes for the name the
    // save dialog gave and the filter chosen in it: a name whose extension is one of the formats
    // (".xfdf" too) is written in that format; any other gets the chosen filter's format and suffix.
    static std::pair<QString, QString> formDataExportTarget(const QString& path, int chosenFilter);

    bool hasPlaceholderPicture() const;
    // The picture drawn on pages not yet rendered; false (and none) when the file is no picture.
    bool loadPlaceholderPicture(const QString& path);

    // What Save As runs first: the save options dialog over the document's options (true on OK).
    using SaveOptionsRunner = std::function<bool(QWidget* parent, viewer::DocumentSource* document)>;
    void setSaveOptionsRunner(SaveOptionsRunner runner) { m_saveOptionsRunner = std::move(runner); }

    // A message of the program in the status bar's first panel (a help target that names
    // nothing in the manual); it clears itself after kStatusMessageMs. Empty clears it now.
    static constexpr int kStatusMessageMs = 20000;
    void showStatusMessage(const QString& text);
    QString statusMessage() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    using ProgressWork = std::function<bool(const std::function<void(int percent)>& progress,
                                            const std::function<bool()>& cancelled)>;
    bool runWithProgress(ProgressWindow& progress, const ProgressWork& work);
    QAction* makeAction(const QString& name, const QString& caption, const QString& hint = QString(),
                        bool checkable = false);
    void buildActions();
    void buildRibbon();
    void buildStatusBar();
    void refreshActionStates();
    void updatePageEdit();

    viewer::DesktopServices* m_desktop;
    AboutWindow* m_about;
    viewer::PdfViewer* m_viewer = nullptr;
    Ribbon* m_ribbon = nullptr;

    // Fields of the window.
    int m_lockCount = 0;
    std::unique_ptr<QSvgRenderer> m_preRenderPageImage;
    int m_prevZoomFactor = 100;
    QEventLoop* m_modalLoop = nullptr;
    SaveOptionsRunner m_saveOptionsRunner;
    bool m_shownOnce = false;
    bool m_hasFormData = false; // the document has a field that is no signature field

    // Commands.
    QAction *m_openAction, *m_saveAction, *m_saveAsAction, *m_closeAction, *m_printAction, *m_findAction,
        *m_selectToolAction, *m_handToolAction, *m_selectAllAction, *m_prevPageAction, *m_nextPageAction,
        *m_firstPageAction, *m_lastPageAction, *m_prevViewAction, *m_nextViewAction, *m_rotateClockwiseAction,
        *m_rotateCounterclockwiseAction, *m_singlePageContinuousAction, *m_zoomInAction, *m_zoomOutAction,
        *m_actualSizeAction, *m_fitPageAction, *m_fitWidthAction, *m_exportTiffAction, *m_exportPngAction,
        *m_aboutAction, *m_allowEditAction, *m_formDataExportAction, *m_formDataImportAction,
        *m_formDataResetAction, *m_exitAction;
    QList<QPair<int, QAction*>> m_zoomPresets;
    QMenu* m_zoomMenu = nullptr;
    QMenu* m_goToPageMenu = nullptr;
    QMenu* m_rotateMenu = nullptr;
    QMenu* m_skinMenu = nullptr;
    QList<QToolButton*> m_zoomMenuButtons, m_goToPageMenuButtons, m_rotateMenuButtons;

    // Editors.
    QLineEdit* m_zoomBox = nullptr;
    QSpinBox* m_ribbonPageBox = nullptr;
    QSpinBox* m_statusPageBox = nullptr;
    QLabel* m_pageCountText = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_zoomText = nullptr;
    QSlider* m_zoomSlider = nullptr;
    QToolButton* m_zoomSliderMinus = nullptr;
    QToolButton* m_zoomSliderPlus = nullptr;
    QWidget* m_searchPanel = nullptr;
    QProgressBar* m_searchProgress = nullptr;
    QToolButton* m_abortSearchButton = nullptr;
};

} // namespace app
