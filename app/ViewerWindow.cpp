/*
 * Main window of a PDF viewer around a viewer::PdfViewer: it builds each QAction once, places the
 * actions in a ribbon (pages "主页" and "交互式表单") and a five-panel status bar, and keeps every
 * enabled and checked state in step with the viewer through refreshActionStates, which runs after
 * each command and after many viewer signals. Commands run inside runGuarded, through which their
 * errors leave. Printing and exporting run on a worker thread inside runWithProgress while a
 * nested event loop keeps a progress window painted; saving instead pumps events from its progress
 * callback. m_lockCount stops the page boxes from navigating while the window writes them itself.
 */
#include "app/ViewerWindow.h"

#include "app/AboutWindow.h"
#include "app/Artwork.h"
#include "app/ErrorBox.h"
#include "app/ExportDialogs.h"
#include "app/ExternalLinks.h"
#include "app/ProgramInfo.h"
#include "app/Ribbon.h"
#include "app/SaveOptionsDialog.h"
#include "app/Skins.h"
#include "viewer/pageview/DesktopServices.h"
#include "viewer/pageview/ExternalUrl.h"
#include "viewer/printing/PrintDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSaveFile>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <exception>
#include <iterator>
#include <thread>

namespace app {

namespace {

// Shows the hints of commands under the mouse in the status bar's text panel. The main window
// would show them as a message of the status bar, which hides every control of the bar (page box,
// page count, zoom) while the mouse rests on a button. A message of the program the hint covers
// comes back when the mouse leaves.
class HintArea : public QObject {
public:
    // Parented to the window, so it lives as long as the window; it watches the window, where Qt
    // delivers StatusTip events from hovered actions and widgets.
    HintArea(QMainWindow* window, QLabel* label) : QObject(window), m_label(label) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true swallows the StatusTip event, so QMainWindow never turns it into a status
        // bar message that would hide the bar's controls.
        if (event->type() != QEvent::StatusTip) return QObject::eventFilter(watched, event);
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        // The label's text is saved only when a hint starts, not while one is showing, so a second
        // hint never overwrites the saved message. Example: label "已保存", tip "打开一个PDF文件" saves
        // "已保存"; tip "保存PDF文件" keeps it; an empty tip restores "已保存".
        if (!m_showingHint) m_covered = m_label->text();
        // An empty tip is what Qt sends when the mouse leaves, which ends the hint.
        m_showingHint = !tip.isEmpty();
        m_label->setText(m_showingHint ? tip : m_covered);
        return true;
    }

private:
    QLabel* m_label;
    QString m_covered;
    bool m_showingHint = false;
};

// An icon of the style drawn for the skin in use: on a dark skin its dark strokes (the ink of
// arrows, the hand, outlines) take the skin's light text colour, so they neither vanish into the
// background nor look disabled, and its white fills turn a dark grey; coloured parts keep their
// colour.
class SkinIconEngine : public QIconEngine {
public:
    explicit SkinIconEngine(QIcon base) : m_base(std::move(base)) {}
    // The pixmap is asked for in device pixels, so on a high-DPI screen the recoloured icon is
    // drawn sharp rather than scaled up.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size() * painter->device()->devicePixelRatioF(), mode, state));
    }
    // The palette is read on every request, so icons made once follow a later skin change without
    // being rebuilt.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap base = m_base.pixmap(size, mode, state);
        const QPalette palette = QApplication::palette();
        // Light skins (window lightness 128 or more) and empty pixmaps get the style's icon
        // unchanged.
        if (palette.color(QPalette::Window).lightness() >= 128 || base.isNull()) return base;
        // Disabled icons take the disabled ButtonText colour, so they still look disabled on a
        // dark skin.
        const QColor ink = palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                         QPalette::ButtonText);
        // Fills a little lighter than the window, so a page stays a page without outshining its
        // marks.
        const QColor window = palette.color(QPalette::Window);
        // Same hue and saturation as the window, 45 lighter and capped at 255; a window of
        // lightness 58 gives fills of lightness 103.
        const QColor back =
            QColor::fromHsl(window.hslHue(), window.hslSaturation(), std::min(255, window.lightness() + 45));
        // ARGB32 lets each scan line be read and written as an array of QRgb.
        QImage image = base.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = line[x];
                if (qAlpha(pixel) == 0) continue;
                const QColor colour = QColor::fromRgba(pixel);
                // Pixels with HSV saturation of 90 or more count as coloured and keep their
                // colour; only near-greys are remapped.
                if (colour.hsvSaturation() >= 90) continue;
                // Greys swap ends: dark ink turns light, white fills dark, so a white page with
                // dark marks stays a picture, not a white blob.
                const double light = colour.lightness() / 255.0, t = light * light; // mid greys stay inked
                // Linear blend from ink to back, rounded to the nearest integer by the +0.5.
                const auto mix = [t](int from, int to) { return int(from + (to - from) * t + 0.5); };
                // Alpha is kept, so antialiased edges stay soft.
                line[x] = qRgba(mix(ink.red(), back.red()), mix(ink.green(), back.green()),
                                mix(ink.blue(), back.blue()), qAlpha(pixel));
            }
        }
        return QPixmap::fromImage(image);
    }
    // Each copy gets its own engine over the same base icon.
    QIconEngine* clone() const override { return new SkinIconEngine(m_base); }

private:
    QIcon m_base;
};

// The QIcon takes ownership of the new engine.
QIcon skinIcon(QStyle* style, QStyle::StandardPixmap which) {
    return QIcon(new SkinIconEngine(style->standardIcon(which)));
}

// Puts a caption and an editor in one row so that a QWidgetAction can show them inside a menu;
// adding the editor to the layout reparents it into the row.
QWidget* labelled(QWidget* parent, const QString& label, QWidget* editor) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(new QLabel(label, box));
    row->addWidget(editor);
    return box;
}

} // namespace

// Sets up the window, builds the actions, ribbon and status bar, wires the viewer's signals and
// then sets the initial skin, layout and zoom before the first document.
ViewerWindow::ViewerWindow(viewer::DesktopServices* desktop, AboutWindow* about, QWidget* parent)
    : QMainWindow(parent), m_desktop(desktop), m_about(about) {
    setObjectName(QStringLiteral("frmPDFViewer"));
    setWindowTitle(QString::fromUtf8(kCaption));
    resize(1132, 691);
    // Below this the status bar's controls would be drawn over each other; the ribbon collapses
    // its groups into drop-down buttons to fit.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // setFamilies tries the families in order, so fonts with Chinese glyphs are used where the
    // first one is missing; the size is fixed at 11 pixels.
    QFont tahoma = font();
    tahoma.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    tahoma.setPixelSize(11);
    setFont(tahoma);

    m_viewer = new viewer::PdfViewer(this);
    m_viewer->setDesktopServices(desktop);
    setCentralWidget(m_viewer);

    // Actions come first because the ribbon and status bar place these same action pointers; the
    // ribbon precedes the status bar because the bar's zoom button reuses m_zoomMenu made in
    // buildRibbon.
    buildActions();
    buildRibbon();
    buildStatusBar();

    using viewer::PdfViewer;
    connect(m_viewer, &PdfViewer::documentLoaded, this, &ViewerWindow::onDocumentLoaded);
    connect(m_viewer, &PdfViewer::documentUnloaded, this, &ViewerWindow::onDocumentUnloaded);
    connect(m_viewer, &PdfViewer::selectedPageChanged, this, &ViewerWindow::onCurrentPageChanged);
    connect(m_viewer, &PdfViewer::zoomFactorChanged, this, &ViewerWindow::onZoomFactorChanged);
    connect(m_viewer, &PdfViewer::hyperlinkClick, this, &ViewerWindow::confirmOpeningAddress);
    connect(m_viewer, &PdfViewer::attachmentOpen, this, &ViewerWindow::confirmOpeningAttachment);
    connect(m_viewer, &PdfViewer::attachmentSave, this, &ViewerWindow::saveAttachmentAs);
    connect(m_viewer, &PdfViewer::customDrawPreRenderPage, this, &ViewerWindow::drawPagePlaceholder);
    connect(m_viewer, &PdfViewer::customDrawPreRenderPageThumbnail, this, &ViewerWindow::drawPagePlaceholder);
    // These viewer changes need no work of their own beyond bringing the buttons' enabled and
    // checked states up to date.
    connect(m_viewer, &PdfViewer::zoomModeChanged, this, [this] { refreshActionStates(); });
    connect(m_viewer, &PdfViewer::handToolChanged, this, [this] { refreshActionStates(); });
    connect(m_viewer, &PdfViewer::viewStateHistoryChanged, this, [this] { refreshActionStates(); });
    connect(m_viewer, &PdfViewer::findPanelShown, this, [this] {
        m_searchPanel->setVisible(true);
        refreshActionStates();
    });
    connect(m_viewer, &PdfViewer::findPanelHidden, this, [this] {
        m_searchPanel->setVisible(false);
        refreshActionStates();
    });
    connect(m_viewer, &PdfViewer::searchProgress, this, &ViewerWindow::onSearchProgress);
    // Copying a long selection shows its progress in the search panel, whose "终止" stops it.
    connect(m_viewer, &PdfViewer::copyProgress, this, [this](int percent) {
        m_searchPanel->setVisible(true);
        m_searchProgress->setValue(std::clamp(percent, 0, 100));
        // Abort is offered only while a copy runs and has not reached 100.
        m_abortSearchButton->setEnabled(m_viewer->isCopying() && percent < 100);
    });
    // After a copy, abort stays enabled only if a search is still running, and the panel goes back
    // to following the find panel.
    connect(m_viewer, &PdfViewer::copyFinished, this, [this] {
        m_abortSearchButton->setEnabled(m_viewer->isSearching());
        m_searchPanel->setVisible(m_viewer->isFindPanelVisible());
    });
    // Printing from the page, thumbnail and bookmark menus goes the way of the print button.
    m_viewer->setPrintHandler(
        [this](const std::vector<int>& pages) { runGuarded(this, [&] { printPages(pages); }); });
    connect(m_viewer, &PdfViewer::pagesRotated, this, [this] { refreshActionStates(); });
    connect(m_viewer, &PdfViewer::formFieldChanged, this, [this] { refreshActionStates(); });
    connect(m_viewer, &PdfViewer::searchFinished, this, [this] {
        m_abortSearchButton->setEnabled(false);
        refreshActionStates();
    });
    // Viewer errors are shown in an error box over this window.
    connect(m_viewer, &PdfViewer::errorOccurred, this,
            [this](const QString& message) { showErrorBox(this, message); });

    // Set-up: the skin before the ribbon takes its colours, the view's options before the controls
    // are refreshed from them.
    applySkin(QStringLiteral("Basic"));
    // The ribbon is coloured with the name actually applied, read back from currentSkin.
    m_ribbon->setColorScheme(currentSkin());
    // The action is checked first and then applied, so the viewer's layout matches the action's
    // state from the start.
    m_singlePageContinuousAction->setChecked(true);
    applyPageLayoutChoice();
    // The placeholder picture ships beside the program or in its installed data folder; without
    // it pages are plain white until drawn.
    loadPlaceholderPicture(programDataFile(QStringLiteral("backimg.svg")));
    m_viewer->setZoomStep(8);
    m_viewer->setAllowFormEdit(true); // fields can be filled in until "只读" is pressed
    // Read-modify-write keeps every other navigation pane option as the viewer had it.
    viewer::NavigationPaneOptions pane = m_viewer->optionsNavigationPane();
    pane.visible = true;
    m_viewer->setOptionsNavigationPane(pane);
    // Called directly so the zoom box, slider and zoom label show the viewer's factor before any
    // zoom signal arrives.
    onZoomFactorChanged(m_viewer->zoomFactor());
    m_ribbon->setCurrentIndex(0);
    // With nothing loaded this hides the status bar, which the next line shows again.
    updateControls();
    statusBar()->setVisible(true); // before the first load it shows, with its controls disabled
}

ViewerWindow::~ViewerWindow() = default;

bool ViewerWindow::hasPlaceholderPicture() const {
    // isValid is false when the file was missing or could not be parsed.
    return m_preRenderPageImage && m_preRenderPageImage->isValid();
}

// The old picture is dropped first, so a failed load leaves none; an empty path makes no renderer
// at all, while a bad file leaves an invalid one that hasPlaceholderPicture rejects.
bool ViewerWindow::loadPlaceholderPicture(const QString& path) {
    m_preRenderPageImage.reset();
    if (path.isEmpty()) return false;
    m_preRenderPageImage = std::make_unique<QSvgRenderer>(path);
    return hasPlaceholderPicture();
}

// The hint serves as both tooltip and status tip, and the status tip reaches the status bar's text
// panel through HintArea; the action is owned by the window.
QAction* ViewerWindow::makeAction(const QString& name, const QString& caption, const QString& hint,
                                  bool checkable) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    action->setCheckable(checkable);
    return action;
}

// Creates every action with its object name, caption, hint and style icon; a few share one
// standard icon, such as SP_ArrowUp for the select tool, previous page and zoom in.
void ViewerWindow::buildActions() {
    QStyle* s = style();
    m_openAction =
        makeAction(QStringLiteral("acOpen"), QStringLiteral("打开"), QStringLiteral("打开一个PDF文件"));
    m_openAction->setIcon(skinIcon(s, QStyle::SP_DialogOpenButton));
    m_saveAction =
        makeAction(QStringLiteral("acSave"), QStringLiteral("保存"), QStringLiteral("保存PDF文件"));
    m_saveAction->setIcon(skinIcon(s, QStyle::SP_DialogSaveButton));
    m_saveAsAction =
        makeAction(QStringLiteral("acSaveAs"), QStringLiteral("另存"), QStringLiteral("另存当前PDF"));
    m_saveAsAction->setIcon(skinIcon(s, QStyle::SP_DriveFDIcon));
    m_closeAction = makeAction(QStringLiteral("pdfViewerCloseDocument"), QStringLiteral("关闭"),
                               QStringLiteral("关闭文档"));
    m_closeAction->setIcon(skinIcon(s, QStyle::SP_DialogCloseButton));
    m_printAction = makeAction(QStringLiteral("acPrint"), QStringLiteral("&打印"), QStringLiteral("打印"));
    m_printAction->setIcon(skinIcon(s, QStyle::SP_FileDialogDetailedView));
    m_findAction =
        makeAction(QStringLiteral("acFind"), QStringLiteral("查找"), QStringLiteral("查找文本"), true);
    m_findAction->setIcon(skinIcon(s, QStyle::SP_FileDialogContentsView));
    m_selectToolAction =
        makeAction(QStringLiteral("acSelectTool"), QStringLiteral("选择工具"), QString(), true);
    m_selectToolAction->setIcon(skinIcon(s, QStyle::SP_ArrowUp));
    m_handToolAction = makeAction(QStringLiteral("acHandTool"), QStringLiteral("手工具"), QString(), true);
    m_handToolAction->setIcon(skinIcon(s, QStyle::SP_TitleBarShadeButton));
    m_selectAllAction = makeAction(QStringLiteral("acSelectAll"), QStringLiteral("全部选择"),
                                   QStringLiteral("选择文档中的所有文本"));
    m_prevPageAction =
        makeAction(QStringLiteral("acPrevPage"), QStringLiteral("上一页"), QStringLiteral("显示上一页"));
    m_prevPageAction->setIcon(skinIcon(s, QStyle::SP_ArrowUp));
    m_nextPageAction =
        makeAction(QStringLiteral("acNextPage"), QStringLiteral("下一页"), QStringLiteral("显示下一页"));
    m_nextPageAction->setIcon(skinIcon(s, QStyle::SP_ArrowDown));
    m_firstPageAction =
        makeAction(QStringLiteral("acFirstPage"), QStringLiteral("首页"), QStringLiteral("显示首页"));
    m_firstPageAction->setIcon(skinIcon(s, QStyle::SP_MediaSkipBackward));
    m_lastPageAction =
        makeAction(QStringLiteral("acLastPage"), QStringLiteral("末页"), QStringLiteral("显示末页"));
    m_lastPageAction->setIcon(skinIcon(s, QStyle::SP_MediaSkipForward));
    m_prevViewAction = makeAction(QStringLiteral("acPrevView"), QStringLiteral("上一个视图"),
                                  QStringLiteral("返回到前面的视图"));
    m_prevViewAction->setIcon(skinIcon(s, QStyle::SP_ArrowBack));
    m_nextViewAction = makeAction(QStringLiteral("acNextView"), QStringLiteral("下一个视图"),
                                  QStringLiteral("转到下一个视图"));
    m_nextViewAction->setIcon(skinIcon(s, QStyle::SP_ArrowForward));
    m_rotateClockwiseAction = makeAction(QStringLiteral("acRotateClockwise"), QStringLiteral("顺时针旋转"),
                                         QStringLiteral("顺时针旋转当前视图"));
    m_rotateClockwiseAction->setIcon(skinIcon(s, QStyle::SP_BrowserReload));
    m_rotateCounterclockwiseAction =
        makeAction(QStringLiteral("acRotateCounterclockwise"), QStringLiteral("逆时针旋转"),
                   QStringLiteral("逆时针旋转当前视图"));
    m_rotateCounterclockwiseAction->setIcon(skinIcon(s, QStyle::SP_BrowserReload));
    m_singlePageContinuousAction =
        makeAction(QStringLiteral("acSinglePageContinuous"), QStringLiteral("单页连续显示"), QString(), true);
    m_singlePageContinuousAction->setIcon(skinIcon(s, QStyle::SP_FileDialogListView));
    m_zoomInAction = makeAction(QStringLiteral("acZoomIn"), QStringLiteral("放大"),
                                QStringLiteral("放大以获得PDF文档的特写视图"));
    m_zoomInAction->setIcon(skinIcon(s, QStyle::SP_ArrowUp));
    m_zoomOutAction = makeAction(QStringLiteral("acZoomOut"), QStringLiteral("缩小"),
                                 QStringLiteral("缩小以查看缩小后的页面"));
    m_zoomOutAction->setIcon(skinIcon(s, QStyle::SP_ArrowDown));
    m_actualSizeAction =
        makeAction(QStringLiteral("acActualSize"), QStringLiteral("实际尺寸"), QString(), true);
    m_fitPageAction =
        makeAction(QStringLiteral("acZoomPageLevel"), QStringLiteral("放大到页面级别"), QString(), true);
    m_fitWidthAction =
        makeAction(QStringLiteral("acZoomFitWidth"), QStringLiteral("合适宽度"), QString(), true);
    // One checkable action per preset percent, e.g. "acZoom125" captioned "125%"; the pairs are
    // kept so refreshActionStates can check the preset equal to the viewer's factor.
    for (int factor : {10, 25, 50, 75, 100, 125, 150, 200, 400, 500}) {
        QAction* preset = makeAction(QStringLiteral("acZoom%1").arg(factor),
                                     QStringLiteral("%1%").arg(factor), QString(), true);
        m_zoomPresets.append({factor, preset});
        // Presets bypass the guarded helper below, so they refresh the states themselves.
        connect(preset, &QAction::triggered, this, [this, factor] {
            m_viewer->setZoomFactor(factor);
            refreshActionStates();
        });
    }
    m_exportTiffAction = makeAction(QStringLiteral("barButtonExportToTIFF"), QStringLiteral("TIFF"),
                                    QStringLiteral("导出TIFF"));
    m_exportTiffAction->setIcon(skinIcon(s, QStyle::SP_FileIcon));
    m_exportPngAction =
        makeAction(QStringLiteral("barButtonExportToPNG"), QStringLiteral("PNG"), QStringLiteral("导出PNG"));
    m_exportPngAction->setIcon(skinIcon(s, QStyle::SP_FileIcon));
    m_aboutAction =
        makeAction(QStringLiteral("barButtonAbout"), QStringLiteral("关于"), QStringLiteral("关于"));
    m_aboutAction->setIcon(skinIcon(s, QStyle::SP_MessageBoxInformation));
    m_allowEditAction = makeAction(QStringLiteral("acAllowEdit"), QStringLiteral("只读"), QString(), true);
    m_formDataExportAction = makeAction(QStringLiteral("acFormDataExport"), QStringLiteral("导出"));
    m_formDataImportAction = makeAction(QStringLiteral("acFormDataImport"), QStringLiteral("导入"));
    m_formDataResetAction = makeAction(QStringLiteral("acFormDataReset"), QStringLiteral("重置"));
    m_exitAction = makeAction(QStringLiteral("actExit"), QStringLiteral("Exit"));
    // Exit sits in no ribbon group; added to the window, it stays a window action that close()
    // answers.
    addAction(m_exitAction);

    // Each command runs inside runGuarded and is followed by refreshActionStates.
    auto guarded = [this](QAction* action, std::function<void()> command) {
        connect(action, &QAction::triggered, this, [this, command = std::move(command)] {
            runGuarded(this, command);
            refreshActionStates();
        });
    };
    guarded(m_openAction, [this] { openDocument(); });
    guarded(m_closeAction, [this] { closeDocument(); });
    guarded(m_saveAction, [this] { saveDocument(); });
    guarded(m_saveAsAction, [this] { saveDocumentAs(); });
    // Both tool actions toggle the same hand-tool flag; their check marks are then set from the
    // viewer by refreshActionStates.
    guarded(m_selectToolAction, [this] { m_viewer->setHandTool(!m_viewer->handTool()); });
    guarded(m_handToolAction, [this] { m_viewer->setHandTool(!m_viewer->handTool()); });
    guarded(m_prevPageAction, [this] { m_viewer->goToPrevPage(); });
    guarded(m_nextPageAction, [this] { m_viewer->goToNextPage(); });
    guarded(m_firstPageAction, [this] { m_viewer->goToFirstPage(); });
    guarded(m_lastPageAction, [this] { m_viewer->goToLastPage(); });
    guarded(m_prevViewAction, [this] { m_viewer->goToPrevView(); });
    guarded(m_nextViewAction, [this] { m_viewer->goToNextView(); });
    guarded(m_rotateClockwiseAction, [this] { m_viewer->rotateClockwise(); });
    guarded(m_rotateCounterclockwiseAction, [this] { m_viewer->rotateCounterclockwise(); });
    guarded(m_singlePageContinuousAction, [this] { applyPageLayoutChoice(); });
    guarded(m_zoomInAction, [this] { m_viewer->zoomIn(); });
    guarded(m_zoomOutAction, [this] { m_viewer->zoomOut(); });
    guarded(m_actualSizeAction, [this] { m_viewer->setZoomFactor(100); });
    guarded(m_fitPageAction, [this] { m_viewer->setZoomMode(viewer::ZoomMode::Pages); });
    guarded(m_fitWidthAction, [this] { m_viewer->setZoomMode(viewer::ZoomMode::PageWidth); });
    guarded(m_aboutAction, [this] { showAbout(); });
    guarded(m_printAction, [this] { printDocument(); });
    guarded(m_findAction, [this] { toggleFindPanel(); });
    guarded(m_selectAllAction, [this] {
        m_viewer->selectAll();
        m_viewer->setFocus();
    });
    guarded(m_allowEditAction, [this] { toggleFormEditing(); });
    guarded(m_formDataExportAction, [this] { exportFormData(); });
    guarded(m_formDataImportAction, [this] { importFormData(); });
    guarded(m_formDataResetAction, [this] { resetFormData(); });
    guarded(m_exportTiffAction, [this] { exportPages(false); });
    guarded(m_exportPngAction, [this] { exportPages(true); });
    connect(m_exitAction, &QAction::triggered, this, &QWidget::close);
    // Ctrl+F anywhere in the window opens the find panel (the button toggles it).
    auto* findShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    findShortcut->setObjectName(QStringLiteral("findShortcut"));
    // Unlike the button, the shortcut only shows the panel and does nothing while no document is
    // loaded.
    connect(findShortcut, &QShortcut::activated, this, [this] {
        if (m_viewer->isDocumentLoaded()) m_viewer->showFindPanel();
        refreshActionStates();
    });
}

// Builds the ribbon as the window's menu widget: groups of the shared actions on "主页" and "交互式表单",
// plus the page, rotation, zoom and skin menus; buttons that open menus are collected for
// updateControls to enable.
void ViewerWindow::buildRibbon() {
    m_ribbon = new Ribbon(this);
    setMenuWidget(m_ribbon);
    QStyle* s = style();
    QWidget* home = m_ribbon->addPage(QStringLiteral("ribbonTabHome"), QStringLiteral("主页"));
    QWidget* forms = m_ribbon->addPage(QStringLiteral("ribbon1Tab1"), QStringLiteral("交互式表单"));

    RibbonGroup* file = m_ribbon->addGroup(home, QStringLiteral("ribbonGroupFile"), QStringLiteral("文件"));
    file->addAction(m_openAction);
    file->addAction(m_saveAction);
    file->addAction(m_saveAsAction);
    file->addAction(m_closeAction);
    file->beginGroup();
    file->addAction(m_printAction);

    RibbonGroup* find = m_ribbon->addGroup(home, QStringLiteral("ribbonGroupFind"), QStringLiteral("查找"));
    find->addAction(m_findAction);

    RibbonGroup* tools = m_ribbon->addGroup(home, QStringLiteral("ribbonGroupTools"), QStringLiteral("工具"));
    tools->addColumn({m_selectToolAction, m_handToolAction});
    tools->beginGroup();
    tools->addAction(m_selectAllAction, false);

    // Submenu "切换页面" with the page box.
    m_goToPageMenu = new QMenu(QStringLiteral("切换页面"), this);
    m_goToPageMenu->setObjectName(QStringLiteral("bsiGoToPage"));
    // Without keyboard tracking, valueChanged fires when typing is confirmed rather than on each
    // digit; the 1..1 range holds until updatePageEdit sets the page count.
    m_ribbonPageBox = new QSpinBox;
    m_ribbonPageBox->setObjectName(QStringLiteral("bseActivePage"));
    m_ribbonPageBox->setToolTip(QStringLiteral("转到页面"));
    m_ribbonPageBox->setKeyboardTracking(false);
    m_ribbonPageBox->setRange(1, 1);
    m_ribbonPageBox->setMinimumWidth(60);
    // The menu owns the widget action, which shows the labelled page box at the menu's top.
    auto* pageBoxAction = new QWidgetAction(m_goToPageMenu);
    pageBoxAction->setDefaultWidget(labelled(m_goToPageMenu, QStringLiteral("转到页:"), m_ribbonPageBox));
    m_goToPageMenu->addAction(pageBoxAction);
    m_goToPageMenu->addSeparator();
    m_goToPageMenu->addAction(m_prevPageAction);
    m_goToPageMenu->addAction(m_nextPageAction);
    m_goToPageMenu->addSeparator();
    m_goToPageMenu->addAction(m_firstPageAction);
    m_goToPageMenu->addAction(m_lastPageAction);
    m_goToPageMenu->addSeparator();
    m_goToPageMenu->addAction(m_prevViewAction);
    m_goToPageMenu->addAction(m_nextViewAction);
    // Both page boxes feed onPageBoxChanged, which ignores them while m_lockCount is raised.
    connect(m_ribbonPageBox, &QSpinBox::valueChanged, this, &ViewerWindow::onPageBoxChanged);

    m_rotateMenu = new QMenu(QStringLiteral("旋转页面"), this);
    m_rotateMenu->setObjectName(QStringLiteral("bsiRotatePages"));
    m_rotateMenu->addAction(m_rotateClockwiseAction);
    m_rotateMenu->addAction(m_rotateCounterclockwiseAction);

    RibbonGroup* navigation =
        m_ribbon->addGroup(home, QStringLiteral("ribbonGroupNavigation"), QStringLiteral("页面导航"));
    navigation->addColumn({m_prevPageAction, m_nextPageAction});
    // addMenu returns the opening button, kept so updateControls can enable it with the menu.
    m_goToPageMenuButtons << navigation->addMenu(m_goToPageMenu, QStringLiteral("bsiGoToPageButton"),
                                                 QStringLiteral("切换页面"),
                                                 skinIcon(s, QStyle::SP_FileDialogToParent));
    m_rotateMenuButtons << navigation->addMenu(m_rotateMenu, QStringLiteral("bsiRotatePagesButton"),
                                               QStringLiteral("旋转页面"),
                                               skinIcon(s, QStyle::SP_BrowserReload));

    // Submenu "缩放" with the zoom box; the status bar shows the same menu.
    m_zoomMenu = new QMenu(QStringLiteral("缩放"), this);
    m_zoomMenu->setObjectName(QStringLiteral("bsiZoom"));
    // A line edit rather than a spin box, so text such as "125%" can be typed and parsed by
    // parseZoomText.
    m_zoomBox = new QLineEdit;
    m_zoomBox->setObjectName(QStringLiteral("bteActualZoom"));
    m_zoomBox->setToolTip(QStringLiteral("实际尺寸"));
    m_zoomBox->setMaximumWidth(70);
    auto* zoomBoxAction = new QWidgetAction(m_zoomMenu);
    zoomBoxAction->setDefaultWidget(labelled(m_zoomMenu, QStringLiteral("实际尺寸:"), m_zoomBox));
    m_zoomMenu->addAction(zoomBoxAction);
    m_zoomMenu->addSeparator();
    // The same preset actions also appear in the status bar's zoom menu, since that button shows
    // this menu.
    for (const auto& preset : m_zoomPresets)
        m_zoomMenu->addAction(preset.second);
    m_zoomMenu->addSeparator();
    m_zoomMenu->addAction(m_actualSizeAction);
    m_zoomMenu->addAction(m_fitPageAction);
    m_zoomMenu->addAction(m_fitWidthAction);
    connect(m_zoomBox, &QLineEdit::editingFinished, this,
            [this] { runGuarded(this, [this] { applyZoomBoxText(); }); });

    RibbonGroup* view = m_ribbon->addGroup(home, QStringLiteral("ribbonGroupView"), QStringLiteral("视图"));
    view->addAction(m_singlePageContinuousAction);
    view->beginGroup();
    view->addColumn({m_zoomInAction, m_zoomOutAction});
    view->beginGroup();
    m_zoomMenuButtons << view->addMenu(m_zoomMenu, QStringLiteral("bsiZoomButton"), QStringLiteral("缩放"),
                                       skinIcon(s, QStyle::SP_FileDialogInfoView));

    RibbonGroup* exportGroup =
        m_ribbon->addGroup(home, QStringLiteral("ribbonGroupExport"), QStringLiteral("导出"));
    exportGroup->addAction(m_exportTiffAction);
    exportGroup->addAction(m_exportPngAction);

    // Skin gallery.
    m_skinMenu = new QMenu(QStringLiteral("皮肤选择"), this);
    // The QActionGroup is exclusive, so one skin stays checked; "Basic" starts checked to match
    // the constructor's applySkin.
    m_skinMenu->setObjectName(QStringLiteral("skinChooserGalleryMenu"));
    auto* skinGroup = new QActionGroup(this);
    for (const QString& skin : skinNames()) {
        QAction* item = m_skinMenu->addAction(skin);
        item->setObjectName(QStringLiteral("skin") + skin);
        item->setCheckable(true);
        item->setChecked(skin == QLatin1String("Basic"));
        skinGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, skin] { chooseSkin(skin); });
    }
    RibbonGroup* skins =
        m_ribbon->addGroup(home, QStringLiteral("ribbonGroupSkins"), QStringLiteral("界面选择"));
    skins->addMenu(m_skinMenu, QStringLiteral("skinChooserGalleryItem1"), QStringLiteral("皮肤选择"),
                   skinIcon(s, QStyle::SP_DesktopIcon));

    RibbonGroup* about = m_ribbon->addGroup(home, QStringLiteral("ribbonGroupAbout"), QStringLiteral("关于"));
    about->addAction(m_aboutAction);

    RibbonGroup* options =
        m_ribbon->addGroup(forms, QStringLiteral("ribbonGroupFormOptions"), QStringLiteral("选项"));
    options->addAction(m_allowEditAction);
    RibbonGroup* formData =
        m_ribbon->addGroup(forms, QStringLiteral("ribbonGroupFormData"), QStringLiteral("表单数据"));
    formData->addAction(m_formDataExportAction);
    formData->addAction(m_formDataImportAction);
    formData->addAction(m_formDataResetAction);
}

// Builds the five status bar panels in order: text, page navigation, zoom menu with factor, zoom
// slider, and search progress.
void ViewerWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("ribbonStatusBar1"));
    bar->setSizeGripEnabled(false);
    // setDefaultAction makes each button mirror its action's icon, enabled state and trigger, so
    // these buttons follow refreshActionStates.
    auto toolButton = [](QWidget* parent, QAction* action) {
        auto* button = new QToolButton(parent);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIconSize(QSize(16, 16));
        return button;
    };

    // 1: empty text panel.
    auto* panel1 = new QLabel(bar);
    panel1->setObjectName(QStringLiteral("statusPanelText"));
    panel1->setMinimumWidth(60);          // the text panel gives way first when the window narrows
    panel1->setTextFormat(Qt::PlainText); // messages may quote what another program asked for
    bar->addWidget(panel1);
    m_statusText = panel1;
    // From here on, hovered hints show in this panel instead of replacing the whole bar.
    new HintArea(this, panel1);

    // 2: page navigation.
    auto* panel2 = new QWidget(bar);
    panel2->setObjectName(QStringLiteral("statusPanelPages"));
    panel2->setMinimumWidth(100);
    auto* row2 = new QHBoxLayout(panel2);
    row2->setContentsMargins(0, 0, 0, 0);
    row2->setSpacing(1);
    row2->addWidget(toolButton(panel2, m_firstPageAction));
    row2->addWidget(toolButton(panel2, m_prevPageAction));
    row2->addWidget(new QLabel(QStringLiteral("页面"), panel2));
    // Starts at 1..1 like the ribbon box; updatePageEdit and onCurrentPageChanged keep both in
    // step.
    m_statusPageBox = new QSpinBox(panel2);
    m_statusPageBox->setObjectName(QStringLiteral("sseActivePage"));
    m_statusPageBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_statusPageBox->setFixedWidth(40);
    m_statusPageBox->setRange(1, 1);
    row2->addWidget(m_statusPageBox);
    m_pageCountText = new QLabel(QStringLiteral(" / 0"), panel2);
    m_pageCountText->setObjectName(QStringLiteral("lblPageCount"));
    row2->addWidget(m_pageCountText);
    row2->addWidget(toolButton(panel2, m_nextPageAction));
    auto* separator = new QFrame(panel2);
    separator->setFrameShape(QFrame::VLine);
    row2->addWidget(separator);
    row2->addWidget(toolButton(panel2, m_lastPageAction));
    bar->addWidget(panel2);
    connect(m_statusPageBox, &QSpinBox::valueChanged, this, &ViewerWindow::onPageBoxChanged);

    // 3: zoom submenu and the current zoom.
    auto* panel3 = new QWidget(bar);
    panel3->setObjectName(QStringLiteral("statusPanelZoom"));
    panel3->setMinimumWidth(81);
    auto* row3 = new QHBoxLayout(panel3);
    row3->setContentsMargins(0, 0, 0, 0);
    auto* zoomButton = new QToolButton(panel3);
    zoomButton->setObjectName(QStringLiteral("bsiZoomStatusButton"));
    zoomButton->setText(QStringLiteral("缩放"));
    zoomButton->setMenu(m_zoomMenu);
    zoomButton->setPopupMode(QToolButton::InstantPopup);
    zoomButton->setAutoRaise(true);
    m_zoomMenuButtons << zoomButton;
    row3->addWidget(zoomButton);
    m_zoomText = new QLabel(QStringLiteral("100%"), panel3);
    m_zoomText->setObjectName(QStringLiteral("lblZoomFactor"));
    row3->addWidget(m_zoomText);
    bar->addWidget(panel3);

    // 4: zoom track bar with minus and plus.
    auto* panel4 = new QWidget(bar);
    panel4->setObjectName(QStringLiteral("statusPanelTrackBar"));
    panel4->setFixedWidth(150);
    auto* row4 = new QHBoxLayout(panel4);
    row4->setContentsMargins(0, 0, 0, 0);
    row4->setSpacing(0);
    m_zoomSliderMinus = new QToolButton(panel4);
    m_zoomSliderMinus->setObjectName(QStringLiteral("tbZoomMinus"));
    m_zoomSliderMinus->setText(QStringLiteral("−"));
    m_zoomSliderMinus->setAutoRaise(true);
    m_zoomSlider = new QSlider(Qt::Horizontal, panel4);
    m_zoomSlider->setObjectName(QStringLiteral("tbZoom"));
    // The range 10..500 spans the presets; the slider stays disabled until a document is loaded.
    m_zoomSlider->setRange(10, 500);
    m_zoomSlider->setValue(100);
    m_zoomSlider->setTickPosition(QSlider::NoTicks);
    m_zoomSlider->setEnabled(false);
    m_zoomSliderPlus = new QToolButton(panel4);
    m_zoomSliderPlus->setObjectName(QStringLiteral("tbZoomPlus"));
    m_zoomSliderPlus->setText(QStringLiteral("+"));
    m_zoomSliderPlus->setAutoRaise(true);
    row4->addWidget(m_zoomSliderMinus);
    row4->addWidget(m_zoomSlider, 1);
    row4->addWidget(m_zoomSliderPlus);
    bar->addWidget(panel4);
    // Also fires when onZoomFactorChanged moves the slider; onZoomSliderMoved then finds the
    // factor unchanged and leaves the viewer alone.
    connect(m_zoomSlider, &QSlider::valueChanged, this, &ViewerWindow::onZoomSliderMoved);

    // 5: search progress and "终止", shown while the find panel is.
    m_searchPanel = new QWidget(bar);
    m_searchPanel->setObjectName(QStringLiteral("statusPanelSearch"));
    auto* row5 = new QHBoxLayout(m_searchPanel);
    row5->setContentsMargins(0, 0, 0, 0);
    m_searchProgress = new QProgressBar(m_searchPanel);
    m_searchProgress->setObjectName(QStringLiteral("pbTextSearch"));
    m_searchProgress->setRange(0, 100);
    m_searchProgress->setValue(0);
    m_searchProgress->setFixedWidth(120);
    m_searchProgress->setTextVisible(false);
    row5->addWidget(m_searchProgress);
    m_abortSearchButton = new QToolButton(m_searchPanel);
    m_abortSearchButton->setObjectName(QStringLiteral("bbAbortTextSearch"));
    m_abortSearchButton->setText(QStringLiteral("终止"));
    m_abortSearchButton->setToolTip(QStringLiteral("终止"));
    m_abortSearchButton->setAutoRaise(true);
    m_abortSearchButton->setEnabled(false);
    row5->addWidget(m_abortSearchButton);
    bar->addWidget(m_searchPanel);
    // Hidden until the find panel opens or a copy reports progress.
    m_searchPanel->setVisible(false);
    connect(m_abortSearchButton, &QToolButton::clicked, this, &ViewerWindow::abortSearch);
    // Each button steps the slider by its single step (QSlider's default of 1), and the slider's
    // valueChanged then zooms.
    connect(m_zoomSliderMinus, &QToolButton::clicked, this,
            [this] { m_zoomSlider->triggerAction(QAbstractSlider::SliderSingleStepSub); });
    connect(m_zoomSliderPlus, &QToolButton::clicked, this,
            [this] { m_zoomSlider->triggerAction(QAbstractSlider::SliderSingleStepAdd); });
}

// ---------------------------------------------------------------------------------------------

void ViewerWindow::showStatusMessage(const QString& text) {
    // The timer clears the label only if it still shows this text, so an older timer never wipes a
    // newer message; its context is the label, so it is dropped with the label.
    m_statusText->setText(text);
    if (text.isEmpty()) return;
    QTimer::singleShot(kStatusMessageMs, m_statusText, [label = m_statusText, text] {
        if (label->text() == text) label->clear();
    });
}

QString ViewerWindow::statusMessage() const {
    return m_statusText->text();
}

// Shows the window application-modal and blocks in a nested event loop until the window is hidden;
// it is centred only the first time.
void ViewerWindow::showModal() {
    setWindowModality(Qt::ApplicationModal);
    if (!m_shownOnce) {
        m_shownOnce = true;
        centreOnScreen(this);
    }
    show();
    raise();
    activateWindow();
    m_viewer->setFocus();
    QEventLoop loop;
    // The pointer is valid only while exec runs, which hideEvent relies on.
    m_modalLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    m_modalLoop = nullptr;
}

void ViewerWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // Hiding the window, e.g. closing it, ends showModal's loop.
    if (m_modalLoop) m_modalLoop->quit();
}

// Sets the title to "file - caption" when a named document is open, and enables every
// document-only control, menu and menu button by whether a document is loaded.
void ViewerWindow::updateControls() {
    const bool loaded = m_viewer->isDocumentLoaded();
    const QString file = loaded ? m_viewer->document()->fileName() : QString();
    setWindowTitle(file.isEmpty() ? QString::fromUtf8(kCaption)
                                  : file + QStringLiteral(" - ") + QString::fromUtf8(kCaption));
    m_zoomSlider->setEnabled(loaded);
    m_zoomSliderMinus->setEnabled(loaded);
    m_zoomSliderPlus->setEnabled(loaded);
    m_zoomBox->setEnabled(loaded);
    m_ribbonPageBox->setEnabled(loaded);
    m_singlePageContinuousAction->setEnabled(loaded);
    m_exportTiffAction->setEnabled(loaded);
    m_exportPngAction->setEnabled(loaded);
    // loaded is tested first, so document() is not asked for printing rights when nothing is
    // loaded.
    m_printAction->setEnabled(loaded && m_viewer->document()->allowsPrinting());
    for (QMenu* menu : {m_zoomMenu, m_rotateMenu, m_goToPageMenu})
        menu->setEnabled(loaded);
    for (QToolButton* button : m_zoomMenuButtons + m_rotateMenuButtons + m_goToPageMenuButtons)
        button->setEnabled(loaded);
    // The bar, with all its panels, is hidden while no document is open.
    statusBar()->setVisible(loaded);
    updatePageEdit();
    refreshActionStates();
}

// Resets both page boxes to page 1 with range 1..count; a zero-page document still gets 1..1 and
// the label " / 0".
void ViewerWindow::updatePageEdit() {
    const bool loaded = m_viewer->isDocumentLoaded();
    const int count = m_viewer->pageCount();
    // Raised so that setRange and setValue below do not reach onPageBoxChanged and move the
    // viewer.
    ++m_lockCount;
    for (QSpinBox* box : {m_ribbonPageBox, m_statusPageBox}) {
        box->setEnabled(loaded);
        box->setRange(1, std::max(1, count));
        box->setValue(1);
    }
    m_pageCountText->setText(QStringLiteral(" / %1").arg(count));
    --m_lockCount;
}

// Recomputes every action's enabled and checked state from the viewer; safe to call at any time
// and called after nearly every change.
void ViewerWindow::refreshActionStates() {
    // The viewer being enabled is part of "loaded", so while runWithProgress disables it, every
    // document command is off.
    const bool loaded = m_viewer->isDocumentLoaded() && m_viewer->isEnabled();
    const int page = m_viewer->currentPageIndex();
    const int count = m_viewer->pageCount();
    m_closeAction->setEnabled(loaded);
    viewer::DocumentSource* document = m_viewer->document();
    // document is tested before canSave, and Save additionally needs unsaved changes while Save As
    // does not.
    const bool savable = loaded && document && document->canSave();
    m_saveAction->setEnabled(savable && document->isModified());
    m_saveAsAction->setEnabled(savable);
    m_selectToolAction->setEnabled(loaded);
    m_handToolAction->setEnabled(loaded);
    m_selectToolAction->setChecked(!m_viewer->handTool());
    m_handToolAction->setChecked(m_viewer->handTool());
    // Page indices start at 0: with 5 pages on index 4, previous and first are enabled while next
    // and last are not.
    m_prevPageAction->setEnabled(loaded && page > 0);
    m_nextPageAction->setEnabled(loaded && page < count - 1);
    m_firstPageAction->setEnabled(loaded && page != 0);
    m_lastPageAction->setEnabled(loaded && page < count - 1);
    m_prevViewAction->setEnabled(loaded && m_viewer->canGoToPrevView());
    m_nextViewAction->setEnabled(loaded && m_viewer->canGoToNextView());
    m_rotateClockwiseAction->setEnabled(loaded);
    m_rotateCounterclockwiseAction->setEnabled(loaded);
    m_findAction->setEnabled(loaded);
    m_selectAllAction->setEnabled(loaded);
    m_findAction->setChecked(loaded && m_viewer->isFindPanelVisible());
    m_zoomInAction->setEnabled(loaded && m_viewer->canZoomIn());
    m_zoomOutAction->setEnabled(loaded && m_viewer->canZoomOut());
    const int factor = m_viewer->zoomFactor();
    for (const auto& preset : m_zoomPresets) {
        preset.second->setEnabled(loaded);
        preset.second->setChecked(factor == preset.first);
    }
    m_actualSizeAction->setEnabled(loaded);
    m_actualSizeAction->setChecked(factor == 100);
    m_fitPageAction->setEnabled(loaded);
    m_fitPageAction->setChecked(m_viewer->zoomMode() == viewer::ZoomMode::Pages);
    m_fitWidthAction->setEnabled(loaded);
    m_fitWidthAction->setChecked(m_viewer->zoomMode() == viewer::ZoomMode::PageWidth);
    // "只读" is always available; pressed while a document is shown and its fields cannot be edited.
    m_allowEditAction->setEnabled(true);
    // isDocumentLoaded is used here instead of loaded, so the check mark stays while the viewer is
    // disabled.
    m_allowEditAction->setChecked(m_viewer->isDocumentLoaded() && !m_viewer->allowFormEdit());
    const bool formData = loaded && m_hasFormData;
    // Export needs only form fields; import and reset also need the document to allow filling in
    // forms.
    const bool fillable = formData && document->allowsFormFilling();
    m_formDataExportAction->setEnabled(formData);
    m_formDataImportAction->setEnabled(fillable);
    m_formDataResetAction->setEnabled(fillable);
}

void ViewerWindow::toggleFormEditing() {
    m_viewer->setAllowFormEdit(!m_viewer->allowFormEdit());
}

namespace {
// Order matters: the filter index from the save dialog indexes this array, and formDataFilters
// lists the same order.
const char* const kFormDataExtensions[] = {"fdf", "xfd", "xml", "txt"};
}

// One filter per format, e.g. "FDF Files (*.fdf)".
QStringList ViewerWindow::formDataFilters() {
    QStringList entries;
    for (const char* extension : kFormDataExtensions)
        entries << QStringLiteral("%1 Files (*.%2)")
                       .arg(QString::fromLatin1(extension).toUpper(), QString::fromLatin1(extension));
    return entries;
}

// Joined with ";;", the separator Qt file dialogs use between filters in one string.
QString ViewerWindow::formDataFilter() {
    return formDataFilters().join(QStringLiteral(";;"));
}

// Picks the file and format for an export. Examples: "a.XFDF" gives {"a.XFDF", "xfd"}; "a.xml"
// gives {"a.xml", "xml"}; "a.pdf" with filter 0 gives {"a.pdf.fdf", "fdf"}.
std::pair<QString, QString> ViewerWindow::formDataExportTarget(const QString& path, int chosenFilter) {
    const QString chosen = QString::fromLatin1(
        kFormDataExtensions[std::clamp(chosenFilter, 0, int(std::size(kFormDataExtensions)) - 1)]);
    // A name that itself names one of the formats is written in it, so that the file is what its
    // name says; any other name is written in the chosen format and gets its suffix.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xfdf")) return {path, QStringLiteral("xfd")};
    for (const char* extension : kFormDataExtensions)
        if (suffix == QLatin1String(extension)) return {path, suffix};
    return {path + QLatin1Char('.') + chosen, chosen};
}

void ViewerWindow::exportFormData() {
    viewer::DocumentSource* document = m_viewer->document();
    if (!document || !m_hasFormData) return;
    // true, as in saveDocument, so the value being typed is part of what is exported.
    m_viewer->hideFieldEditor(true);
    int chosenFilter = 0;
    // The dialog opens beside the document and reports the chosen filter index through
    // chosenFilter.
    const QString path = m_desktop->chooseSaveFileOfType(
        QApplication::activeWindow() ? QApplication::activeWindow() : this, QStringLiteral("导出"),
        QFileInfo(document->fileName()).absolutePath(), formDataFilters(), chosenFilter);
    if (path.isEmpty()) return;
    const auto [target, format] = formDataExportTarget(path, chosenFilter);
    document->exportFormData(target, format);
}

void ViewerWindow::importFormData() {
    viewer::DocumentSource* document = m_viewer->document();
    if (!document || !m_hasFormData) return;
    const QString path =
        m_desktop->chooseOpenFile(QApplication::activeWindow() ? QApplication::activeWindow() : this,
                                  QStringLiteral("导入"), formDataFilter());
    if (path.isEmpty()) return;
    m_viewer->hideFieldEditor(false);
    // The destructor runs whether importFormData returns or throws, so the viewer redraws any
    // values already imported before an error leaves.
    struct Refresh {
        viewer::PdfViewer* viewer;
        ~Refresh() { viewer->formValuesChanged(); }
    } refresh{m_viewer};
    document->importFormData(path);
}

void ViewerWindow::resetFormData() {
    viewer::DocumentSource* document = m_viewer->document();
    if (!document || !m_hasFormData) return;
    m_viewer->hideFieldEditor(false);
    document->resetForm();
    m_viewer->formValuesChanged();
}

void ViewerWindow::printDocument() {
    printPages({});
}

// Asks for print settings and then prints on a worker thread; it returns early without a document,
// without a loaded view or when printing is not allowed.
void ViewerWindow::printPages(const std::vector<int>& pageNumbers) {
    // The shared pointer keeps the document alive for the whole job.
    std::shared_ptr<viewer::DocumentSource> document = m_viewer->sharedDocument();
    if (!document || !m_viewer->isDocumentLoaded() || !document->allowsPrinting()) return;
    // The view rotation is negated and brought into 0..359; C++ % keeps the sign, hence the +360.
    // Example: 90 gives -90, then 270; 270 gives 90.
    const int rotation = ((-viewer::rotationDegrees(m_viewer->rotationAngle())) % 360 + 360) % 360;
    viewer::PrintChoice job;
    {
        viewer::PdfPrintDialog dialog(document, m_viewer->currentPageIndex(), rotation, pageNumbers, this);
        if (dialog.exec() != QDialog::Accepted) return;
        job = dialog.choice();
    }
    ProgressWindow progress(this, QStringLiteral("打印中..."), QStringLiteral("文档正在打印中，请稍后..."));
    runWithProgress(progress,
                    [&](const std::function<void(int)>& report, const std::function<bool()>& cancelled) {
                        return viewer::runPrintJob(*document, job, report, cancelled);
                    });
}

// The work runs on a worker thread while the progress window repaints, shows the percentage and
// offers Cancel (asked between pages); the viewer is disabled meanwhile. An error of the work is
// rethrown here, after the window has closed and the viewer is enabled again.
bool ViewerWindow::runWithProgress(ProgressWindow& progress, const ProgressWork& work) {
    // Every lambda here captures locals by reference; this holds because the function does not
    // return before the worker is joined.
    std::atomic<bool> cancel{false};
    connect(&progress, &ProgressWindow::cancelClicked, this, [&cancel] { cancel = true; });
    const auto cancelled = [&cancel] { return cancel.load(); };
    // Progress is posted as a queued call, so the progress window is only touched from the GUI
    // thread.
    const auto report = [&progress](int percent) {
        QMetaObject::invokeMethod(
            &progress, [&progress, percent] { progress.setProgress(percent); }, Qt::QueuedConnection);
    };
    // Disabling the viewer and refreshing makes every document command unavailable during the
    // work.
    m_viewer->setEnabled(false);
    refreshActionStates();
    progress.show();
    bool completed = false;
    std::exception_ptr error;
    QEventLoop loop;
    // The work's result and any exception are stored for the GUI thread to use after the join.
    std::thread worker([&] {
        try {
            completed = work(report, cancelled);
        } catch (...) {
            error = std::current_exception();
        }
        // Quit is posted rather than called; a posted quit that arrives before exec starts is
        // still handled once the loop runs.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The worker's last step posts the quit, so by now it has finished and join only reaps the
    // thread.
    worker.join();
    // Progress posted by the worker after the last page must not reach a window that is gone.
    QCoreApplication::removePostedEvents(&progress);
    progress.hide();
    m_viewer->setEnabled(true);
    refreshActionStates();
    // Rethrown only after the window is hidden and the viewer re-enabled, so an error never leaves
    // them behind.
    if (error) std::rethrow_exception(error);
    return completed;
}

// Options, target, then the export on a worker thread while the progress window repaints and
// offers Cancel; the viewer stays disabled meanwhile. Errors leave through the caller's guard.
void ViewerWindow::exportPages(bool png) {
    std::shared_ptr<viewer::DocumentSource> document = m_viewer->sharedDocument();
    if (!document || !m_viewer->isDocumentLoaded()) return;
    // PNG uses the bitmap dialog, which also asks for a file prefix; the static_cast below relies
    // on this choice.
    std::unique_ptr<ExportToFileDialog> dialog(png ? new ExportToBitmapsDialog(this)
                                                   : new ExportToFileDialog(this));
    if (dialog->exec() != QDialog::Accepted) return;
    viewer::PageExportRequest request;
    request.format = png ? viewer::PageExportRequest::Format::Png : viewer::PageExportRequest::Format::Tiff;
    // Percent becomes a factor: 150 gives 1.5.
    request.zoomFactor = dialog->zoomPercent() / 100.0;
    request.viewRotation = int(m_viewer->rotationAngle());
    const bool openAfter = dialog->openAfterExport();
    if (png) {
        request.prefix = static_cast<ExportToBitmapsDialog*>(dialog.get())->filePrefix();
        request.target = m_desktop->chooseFolder(this, QStringLiteral("导出PNG"));
    } else {
        request.target =
            m_desktop->chooseSaveFile(this, QStringLiteral("导出TIFF"), QString(),
                                      QStringLiteral("TIFF - Tag Image File Format (*.tiff *.TIFF)"));
        // ".tiff" is added only when the chosen name has no suffix: "scan" becomes "scan.tiff"
        // while "scan.tif" stays.
        if (!request.target.isEmpty() && QFileInfo(request.target).suffix().isEmpty())
            request.target += QStringLiteral(".tiff");
    }
    // The options dialog is destroyed before the export starts; an empty target means the chooser
    // was cancelled.
    dialog.reset();
    if (request.target.isEmpty()) return;

    ProgressWindow progress(this);
    const bool completed = runWithProgress(
        progress, [&](const std::function<void(int)>& report, const std::function<bool()>& cancelled) {
            request.progress = report;
            request.cancelled = cancelled;
            return document->exportPages(request);
        });
    // Opened only when the export completed; a cancel returns false and an error has already left
    // through runWithProgress.
    if (completed && openAfter) m_desktop->openUrl(QUrl::fromLocalFile(request.target));
}

void ViewerWindow::openDocument() {
    // The chooser's parent is the active window if any, so it opens over whatever window is in
    // front.
    const QString path =
        m_desktop->chooseOpenFile(QApplication::activeWindow() ? QApplication::activeWindow() : this,
                                  QStringLiteral("打开"), QStringLiteral("PDF 文档 (*.pdf)"));
    if (path.isEmpty()) return;
    m_viewer->loadFromFile(path);
    m_viewer->setFocus();
}

void ViewerWindow::saveDocument() {
    m_viewer->hideFieldEditor(true); // the value being typed is saved with the rest
    viewer::DocumentSource* document = m_viewer->document();
    if (!document || !document->canSave()) return;
    // Writes back to the document's own file, with no producer text and no progress callback.
    document->save(document->fileName(), QString(), {});
}

// Runs the save options first, then asks for the file, then writes it under a progress window;
// cancelling either dialog stops before anything is written.
void ViewerWindow::saveDocumentAs() {
    m_viewer->hideFieldEditor(true);
    viewer::DocumentSource* document = m_viewer->document();
    if (!document || !document->canSave()) return;
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : this;
    // m_saveOptionsRunner, when set, replaces the options dialog.
    const bool accepted = m_saveOptionsRunner ? m_saveOptionsRunner(parent, document)
                                              : SaveOptionsDialog::execute(document, m_desktop, parent);
    if (!accepted) return;
    QString path = m_desktop->chooseSaveFileWithSuffix(
        QApplication::activeWindow() ? QApplication::activeWindow() : this, QStringLiteral("另存"),
        document->fileName(), QStringLiteral("PDF 文档 (*.pdf)"), QStringLiteral("pdf"));
    if (path.isEmpty()) return;
    path = viewer::withDefaultSuffix(path, QStringLiteral("pdf"));

    // The viewer is disabled and a progress window shown while the file is written; both are
    // undone whatever the outcome.
    m_viewer->setEnabled(false);
    QProgressDialog progress(this);
    progress.setObjectName(QStringLiteral("frmProgress"));
    progress.setWindowTitle(QStringLiteral("正在保存..."));
    progress.setLabelText(QStringLiteral("正在保存文档，请稍候。"));
    // Without a cancel button the save cannot be stopped; a minimum duration of 0 shows the window
    // at once.
    progress.setCancelButton(nullptr);
    progress.setRange(0, 100);
    progress.setMinimumDuration(0);
    progress.setWindowModality(Qt::WindowModal);
    progress.show();
    // The destructor re-enables the viewer and refreshes the actions whether save returns or
    // throws.
    struct Restore {
        ViewerWindow* window;
        ~Restore() {
            window->m_viewer->setEnabled(true);
            window->refreshActionStates();
        }
    } restore{this};
    document->save(path, producerText(), [&progress](int percent) {
        progress.setValue(percent);
        // Events are processed so the progress window repaints, but user input is excluded so no
        // command runs in the middle of the save.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

// Asks before discarding changes: Yes saves and leaves the document open, No clears the viewer,
// and Cancel or closing the box keeps everything.
void ViewerWindow::closeDocument() {
    m_viewer->hideFieldEditor(true);
    viewer::DocumentSource* document = m_viewer->document();
    if (document && document->isModified()) {
        // completeBaseName drops only the last suffix: "/a/report.v2.pdf" gives "report.v2".
        const QString name = QFileInfo(document->fileName()).completeBaseName();
        QMessageBox box(QMessageBox::Information, QString::fromUtf8(kApplicationTitle),
                        QStringLiteral("文档“%1”已更改。是否在关闭前保存更改？").arg(name),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("saveQuestion"));
        switch (box.exec()) {
        case QMessageBox::Yes:
            saveDocument(); // the document stays open
            return;
        case QMessageBox::No:
            break;
        default:
            return;
        }
    }
    m_viewer->clear();
}

void ViewerWindow::onDocumentLoaded() {
    // Set before updateControls, whose refresh enables the form data commands from it.
    m_hasFormData = m_viewer->document() && m_viewer->document()->hasFormDataFields();
    m_viewer->setZoomFactor(100); // every document starts at 100 percent
    // Cleared so previous and next view do not lead back into the document shown before.
    m_viewer->clearViewStateHistory();
    updateControls();
    // A damaged file that lost its page tree opens with the pages found in it: say so, since
    // pages may be missing.
    if (const int recovered = m_viewer->document()->recoveredPageCount(); recovered > 0)
        showStatusMessage(
            QStringLiteral("文档已损坏，已从文件中恢复 %1 页，可能有页面缺失。").arg(recovered));
}

void ViewerWindow::toggleFindPanel() {
    if (m_viewer->isFindPanelVisible())
        m_viewer->hideFindPanel();
    else
        m_viewer->showFindPanel();
}

// The first argument is not used; only the percentage drives the bar and the abort button.
void ViewerWindow::onSearchProgress(int, int percent) {
    m_searchProgress->setValue(std::clamp(percent, 0, 100));
    m_abortSearchButton->setEnabled(m_viewer->isSearching() && percent < 100);
}

void ViewerWindow::abortSearch() {
    m_abortSearchButton->setEnabled(false);
    // The panel's "终止" serves both search and copy, so both are stopped.
    m_viewer->stopSearch();
    m_viewer->stopCopy();
}

void ViewerWindow::onDocumentUnloaded() {
    m_hasFormData = false;
    m_searchProgress->setValue(0);
    // The next document is laid out at 100 percent from the start, so its first page is drawn
    // at once with its top in view instead of being zoomed (and scrolled) after it appeared.
    m_viewer->setZoomFactor(100);
    updateControls();
}

// Mirrors the viewer's 0-based page index as a 1-based value in both page boxes while the lock
// keeps them from navigating back.
void ViewerWindow::onCurrentPageChanged(int pageIndex) {
    ++m_lockCount;
    // The RAII guard lowers the count on every exit, including one by exception from
    // refreshActionStates.
    struct Unlock {
        int& count;
        ~Unlock() { --count; }
    } unlock{m_lockCount};
    const int count = m_viewer->pageCount();
    m_ribbonPageBox->setValue(pageIndex + 1);
    m_statusPageBox->setValue(std::clamp(pageIndex + 1, 1, std::max(1, count)));
    m_pageCountText->setText(QStringLiteral(" / %1").arg(count));
    refreshActionStates();
}

void ViewerWindow::onPageBoxChanged(int value) {
    // Values written by the window itself while locked are ignored; typed values are 1-based and
    // become 0-based indices.
    if (m_lockCount > 0) return;
    runGuarded(this, [this, value] { m_viewer->setCurrentPageIndex(value - 1); });
}

// Brings the zoom box, slider and label in line with a factor the viewer reports.
void ViewerWindow::onZoomFactorChanged(int factor) {
    m_zoomBox->setText(QString::number(factor));
    // Goes through applyZoomBoxText so m_prevZoomFactor and the "%" text follow; the factor
    // already equals the viewer's, so no new zoom is set.
    applyZoomBoxText();
    m_zoomSlider->setValue(factor);
    // The label shows the slider's value, which the slider keeps within 10..500.
    m_zoomText->setText(QStringLiteral("%1%").arg(m_zoomSlider->value()));
    refreshActionStates();
}

// Strips every trailing "%", then tries a whole number, then a locale decimal rounded half to
// even, saturating at the int limits; otherwise previous. Examples: "150%%" gives 150, "12.5"
// gives 12 where "." is the decimal point, "1e12" gives INT_MAX, "abc" gives previous.
int ViewerWindow::parseZoomText(QString text, int previous) {
    while (text.endsWith(QLatin1Char('%')))
        text.chop(1);
    bool ok = false;
    const int whole = text.toInt(&ok);
    if (ok) return whole;
    const double value = QLocale().toDouble(text, &ok);
    if (ok && std::isfinite(value)) {
        const double rounded = std::nearbyint(value); // halves to even
        if (rounded >= double(INT_MIN) && rounded <= double(INT_MAX)) return int(rounded);
        return rounded < 0 ? INT_MIN : INT_MAX;
    }
    return previous;
}

void ViewerWindow::applyZoomBoxText() {
    // Writing the factor the viewer already has must not end an automatic zoom mode.
    const int factor = parseZoomText(m_zoomBox->text(), m_prevZoomFactor);
    if (factor != m_viewer->zoomFactor()) m_viewer->setZoomFactor(factor);
    // Reads back the factor the viewer holds, so the box shows the factor in effect rather than
    // what was typed.
    m_prevZoomFactor = m_viewer->zoomFactor();
    m_zoomBox->setText(QStringLiteral("%1%").arg(m_prevZoomFactor));
}

void ViewerWindow::onZoomSliderMoved(int position) {
    m_zoomText->setText(QStringLiteral("%1%").arg(position));
    // Setting the slider to the viewer's own factor changes nothing in the viewer.
    if (position != m_viewer->zoomFactor()) m_viewer->setZoomFactor(position);
}

void ViewerWindow::confirmOpeningAddress(const QString& address, bool* handled) {
    *handled = true; // the viewer never opens addresses itself
    // Unparsable addresses are dropped silently, still marked handled.
    const QUrl url = parseExternalUrl(address);
    if (!url.isValid()) return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("安全警告"),
                    hyperlinkQuestion(url.toString(QUrl::FullyEncoded)), QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setObjectName(QStringLiteral("hyperlinkQuestion"));
    // Plain text, so the address is shown literally and never read as markup.
    box.setTextFormat(Qt::PlainText);
    // The address string as given, not the parsed URL, is what gets opened.
    if (box.exec() == QMessageBox::Yes) viewer::openExternalAddress(m_desktop, address);
}

void ViewerWindow::confirmOpeningAttachment(const viewer::AttachmentInfo& attachment, bool* handled) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("安全警告"), attachmentQuestion(attachment.fileName),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("attachmentQuestion"));
    box.setTextFormat(Qt::PlainText);
    *handled = box.exec() != QMessageBox::Yes;
}

void ViewerWindow::saveAttachmentAs(const viewer::AttachmentInfo& attachment, bool* handled) {
    *handled = true;
    const QString chosen = m_desktop->chooseSaveFile(
        this, QStringLiteral("保存附件"), safeAttachmentName(attachment.fileName), viewer::allFilesFilter());
    if (chosen.isEmpty()) return;
    const QFileInfo info(chosen);
    // The sanitised name is applied again to whatever name was chosen; only the folder is taken as
    // chosen.
    const QString path = info.absolutePath() + QLatin1Char('/') + safeAttachmentName(info.fileName());
    runGuarded(this, [&] {
        // QSaveFile writes to a temporary file and replaces the target only on commit; a failed
        // open, a short write or a failed commit throws with the file's error text inside
        // runGuarded.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(attachment.data) != attachment.data.size() ||
            !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
    });
}

void ViewerWindow::drawPagePlaceholder(QPainter* painter, const viewer::PreRenderPageInfo& info, bool* done) {
    // Pages with an older bitmap are left to the viewer; only pages with nothing to show get the
    // placeholder.
    if (!info.thumbnail.isNull()) return; // the viewer stretches the older bitmap
    *done = true;
    const QRect page = info.bounds;
    painter->fillRect(page, Qt::white);
    if (!hasPlaceholderPicture()) return;
    // The area is two thirds of the page in each direction around its centre. Example: bounds
    // (0,0) 300x600 give centre (150,300) and an area from (50,100) to (250,500).
    const QPoint centre((page.left() + page.right() + 1) / 2, (page.top() + page.bottom() + 1) / 2);
    const QRect area(QPoint(centre.x() - page.width() / 3, centre.y() - page.height() / 3),
                     QPoint(centre.x() + page.width() / 3, centre.y() + page.height() / 3));
    const QSizeF picture = m_preRenderPageImage->defaultSize();
    // A picture without a size, or a page too small to have an area, gets only the white fill.
    if (picture.isEmpty() || area.isEmpty()) return;
    // Scaled to fit the area with its aspect ratio, then centred in it.
    const QSizeF fitted = picture.scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
    const QRectF target(area.left() + (area.width() - fitted.width()) / 2.0,
                        area.top() + (area.height() - fitted.height()) / 2.0, fitted.width(),
                        fitted.height());
    m_preRenderPageImage->render(painter, target);
}

void ViewerWindow::applyPageLayoutChoice() {
    // The checked action selects continuous single pages; unchecked selects the viewer's default
    // layout.
    m_viewer->setPageLayout(m_singlePageContinuousAction->isChecked()
                                ? viewer::PageLayout::SinglePageContinuous
                                : viewer::PageLayout::Default);
}

void ViewerWindow::chooseSkin(const QString& skin) {
    applySkin(skin);
    // The ribbon takes the name actually applied, so an unknown name colours it as "Basic".
    m_ribbon->setColorScheme(currentSkin());
}

void ViewerWindow::showAbout() {
    // Without an about window, the command does nothing.
    if (!m_about) return;
    centreOnScreen(m_about);
    m_about->exec();
}

} // namespace app
