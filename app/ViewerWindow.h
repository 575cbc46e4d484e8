// The viewer window: a ribbon with the document, navigation, view, export, skin and About
// commands, the page view, and a status bar with page and zoom controls.
#pragma once

#include "viewer/PdfViewer.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QEventLoop;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class QSpinBox;
class QSvgRenderer;
class QToolButton;

namespace viewer {
class DesktopServices;
}

namespace app {

class AboutWindow;
class Ribbon;

class ViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "PDF阅读器";

    ViewerWindow(viewer::DesktopServices* desktop, AboutWindow* about, QWidget* parent = nullptr);
    ~ViewerWindow() override;

    viewer::PdfViewer* pdfViewer1() const { return m_viewer; }

    // Shows the window application-modal and returns when it is hidden again.
    void showModal();

    // The zoom box's text as a factor: trailing "%" removed, a whole number, else a decimal number
    // in the user's locale rounded half to even, else previous.
    static int parseZoomText(QString text, int previous);

    // Handlers (public so the window's behaviour can be driven directly).
    void updateControls();
    void openDocument();
    void closeDocument();
    void pdfViewer1DocumentLoaded();
    void pdfViewer1DocumentUnloaded();
    void pdfViewer1SelectedPageChanged(int pageIndex);
    void pdfViewer1ZoomFactorChanged(int factor);
    void bteActualZoomChange();
    void tbZoomPropertiesChange(int position);
    void pageBoxChange(int value);
    void pdfViewer1HyperlinkClick(const QString& address, bool* handled);
    void pdfViewer1AttachmentOpen(const viewer::AttachmentInfo& attachment, bool* handled);
    void pdfViewer1AttachmentSave(const viewer::AttachmentInfo& attachment, bool* handled);
    void pdfViewer1CustomDrawPreRenderPage(QPainter* painter, const viewer::PreRenderPageInfo& info,
                                           bool* done);
    void acSinglePageContinuousExecute();
    void skinChanged(const QString& skin);
    void barButtonAboutClick();
    // Save: to the document's own file, enabled while a document is loaded and modified.
    // Save as: a file dialog (default suffix "pdf"), the producer set, a progress window.
    void acSaveExecute();
    void acSaveAsExecute();

    bool hasPlaceholderPicture() const;

    // A message of the program in the status bar's first panel (a help target that names
    // nothing in the manual); it clears itself after kStatusMessageMs. Empty clears it now.
    static constexpr int kStatusMessageMs = 20000;
    void showStatusMessage(const QString& text);
    QString statusMessage() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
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
    bool m_shownOnce = false;

    // Commands.
    QAction *acOpen, *acSave, *acSaveAs, *acCloseDocument, *acPrint, *acFind, *acSelectTool, *acHandTool,
        *acSelectAll, *acPrevPage, *acNextPage, *acFirstPage, *acLastPage, *acPrevView, *acNextView,
        *acRotateClockwise, *acRotateCounterclockwise, *acSinglePageContinuous, *acZoomIn, *acZoomOut,
        *acActualSize, *acZoomPageLevel, *acZoomFitWidth, *acExportTiff, *acExportPng, *acAbout, *acAllowEdit,
        *acFormDataExport, *acFormDataImport, *acFormDataReset, *actExit;
    QList<QPair<int, QAction*>> m_zoomPresets;
    QMenu* m_zoomMenu = nullptr;
    QMenu* m_goToPageMenu = nullptr;
    QMenu* m_rotateMenu = nullptr;
    QMenu* m_skinMenu = nullptr;
    QList<QToolButton*> m_zoomMenuButtons, m_goToPageMenuButtons, m_rotateMenuButtons;

    // Editors.
    QLineEdit* m_bteActualZoom = nullptr;
    QSpinBox* m_bseActivePage = nullptr;
    QSpinBox* m_sseActivePage = nullptr;
    QLabel* m_pageCountText = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_zoomText = nullptr;
    QSlider* m_tbZoom = nullptr;
    QToolButton* m_tbZoomMinus = nullptr;
    QToolButton* m_tbZoomPlus = nullptr;
};

} // namespace app
