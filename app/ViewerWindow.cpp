#include "app/ViewerWindow.h"

#include "app/AboutWindow.h"
#include "app/Artwork.h"
#include "app/ErrorBox.h"
#include "app/ExternalLinks.h"
#include "app/Ribbon.h"
#include "app/Skins.h"
#include "viewer/DesktopServices.h"
#include "viewer/ExternalUrl.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressDialog>
#include <QSaveFile>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <climits>
#include <cmath>

namespace app {

namespace {

QWidget* labelled(QWidget* parent, const QString& label, QWidget* editor) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(new QLabel(label, box));
    row->addWidget(editor);
    return box;
}

} // namespace

ViewerWindow::ViewerWindow(viewer::DesktopServices* desktop, AboutWindow* about, QWidget* parent)
    : QMainWindow(parent), m_desktop(desktop), m_about(about) {
    setObjectName(QStringLiteral("frmPDFViewer"));
    setWindowTitle(QString::fromUtf8(kCaption));
    resize(1132, 691);
    QFont tahoma = font();
    tahoma.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    tahoma.setPixelSize(11);
    setFont(tahoma);

    m_viewer = new viewer::PdfViewer(this);
    m_viewer->setDesktopServices(desktop);
    setCentralWidget(m_viewer);

    buildActions();
    buildRibbon();
    buildStatusBar();

    using viewer::PdfViewer;
    connect(m_viewer, &PdfViewer::documentLoaded, this, &ViewerWindow::pdfViewer1DocumentLoaded);
    connect(m_viewer, &PdfViewer::documentUnloaded, this, &ViewerWindow::pdfViewer1DocumentUnloaded);
    connect(m_viewer, &PdfViewer::selectedPageChanged, this, &ViewerWindow::pdfViewer1SelectedPageChanged);
    connect(m_viewer, &PdfViewer::zoomFactorChanged, this, &ViewerWindow::pdfViewer1ZoomFactorChanged);
    connect(m_viewer, &PdfViewer::hyperlinkClick, this, &ViewerWindow::pdfViewer1HyperlinkClick);
    connect(m_viewer, &PdfViewer::attachmentOpen, this, &ViewerWindow::pdfViewer1AttachmentOpen);
    connect(m_viewer, &PdfViewer::attachmentSave, this, &ViewerWindow::pdfViewer1AttachmentSave);
    connect(m_viewer, &PdfViewer::customDrawPreRenderPage, this,
            &ViewerWindow::pdfViewer1CustomDrawPreRenderPage);
    connect(m_viewer, &PdfViewer::customDrawPreRenderPageThumbnail, this,
            &ViewerWindow::pdfViewer1CustomDrawPreRenderPage);
    connect(m_viewer, &PdfViewer::zoomModeChanged, this, [this] { refreshActionStates(); });
    connect(m_viewer, &PdfViewer::handToolChanged, this, [this] { refreshActionStates(); });
    connect(m_viewer, &PdfViewer::viewStateHistoryChanged, this, [this] { refreshActionStates(); });
    connect(m_viewer, &PdfViewer::errorOccurred, this,
            [this](const QString& message) { showErrorBox(this, message); });

    // Set-up: the skin before the ribbon takes its colours, the view's options before the controls
    // are refreshed from them.
    applySkin(QStringLiteral("Basic"));
    m_ribbon->setColorScheme(currentSkin());
    acSinglePageContinuous->setChecked(true);
    acSinglePageContinuousExecute();
    m_preRenderPageImage = std::make_unique<QSvgRenderer>(QStringLiteral("backimg.svg"));
    m_viewer->setZoomStep(8);
    viewer::NavigationPaneOptions pane = m_viewer->optionsNavigationPane();
    pane.visible = true;
    m_viewer->setOptionsNavigationPane(pane);
    pdfViewer1ZoomFactorChanged(m_viewer->zoomFactor());
    m_ribbon->setCurrentIndex(0);
    updateControls();
    statusBar()->setVisible(true); // before the first load it shows, with its controls disabled
}

ViewerWindow::~ViewerWindow() = default;

bool ViewerWindow::hasPlaceholderPicture() const {
    return m_preRenderPageImage && m_preRenderPageImage->isValid();
}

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

void ViewerWindow::buildActions() {
    QStyle* s = style();
    acOpen = makeAction(QStringLiteral("acOpen"), QStringLiteral("打开"), QStringLiteral("打开一个PDF文件"));
    acOpen->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
    acSave = makeAction(QStringLiteral("acSave"), QStringLiteral("保存"), QStringLiteral("保存PDF文件"));
    acSave->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
    acSaveAs = makeAction(QStringLiteral("acSaveAs"), QStringLiteral("另存"), QStringLiteral("另存当前PDF"));
    acSaveAs->setIcon(s->standardIcon(QStyle::SP_DriveFDIcon));
    acCloseDocument = makeAction(QStringLiteral("pdfViewerCloseDocument"), QStringLiteral("关闭"),
                                 QStringLiteral("关闭文档"));
    acCloseDocument->setIcon(s->standardIcon(QStyle::SP_DialogCloseButton));
    acPrint = makeAction(QStringLiteral("acPrint"), QStringLiteral("&打印"), QStringLiteral("打印"));
    acPrint->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
    acFind = makeAction(QStringLiteral("acFind"), QStringLiteral("查找"), QStringLiteral("查找文本"), true);
    acFind->setIcon(s->standardIcon(QStyle::SP_FileDialogContentsView));
    acSelectTool = makeAction(QStringLiteral("acSelectTool"), QStringLiteral("选择工具"), QString(), true);
    acSelectTool->setIcon(s->standardIcon(QStyle::SP_ArrowUp));
    acHandTool = makeAction(QStringLiteral("acHandTool"), QStringLiteral("手工具"), QString(), true);
    acHandTool->setIcon(s->standardIcon(QStyle::SP_TitleBarShadeButton));
    acSelectAll = makeAction(QStringLiteral("acSelectAll"), QStringLiteral("全部选择"),
                             QStringLiteral("选择文档中的所有文本"));
    acPrevPage =
        makeAction(QStringLiteral("acPrevPage"), QStringLiteral("上一页"), QStringLiteral("显示上一页"));
    acPrevPage->setIcon(s->standardIcon(QStyle::SP_ArrowUp));
    acNextPage =
        makeAction(QStringLiteral("acNextPage"), QStringLiteral("下一页"), QStringLiteral("显示下一页"));
    acNextPage->setIcon(s->standardIcon(QStyle::SP_ArrowDown));
    acFirstPage =
        makeAction(QStringLiteral("acFirstPage"), QStringLiteral("首页"), QStringLiteral("显示首页"));
    acFirstPage->setIcon(s->standardIcon(QStyle::SP_MediaSkipBackward));
    acLastPage = makeAction(QStringLiteral("acLastPage"), QStringLiteral("末页"), QStringLiteral("显示末页"));
    acLastPage->setIcon(s->standardIcon(QStyle::SP_MediaSkipForward));
    acPrevView = makeAction(QStringLiteral("acPrevView"), QStringLiteral("上一个视图"),
                            QStringLiteral("返回到前面的视图"));
    acPrevView->setIcon(s->standardIcon(QStyle::SP_ArrowBack));
    acNextView = makeAction(QStringLiteral("acNextView"), QStringLiteral("下一个视图"),
                            QStringLiteral("转到下一个视图"));
    acNextView->setIcon(s->standardIcon(QStyle::SP_ArrowForward));
    acRotateClockwise = makeAction(QStringLiteral("acRotateClockwise"), QStringLiteral("顺时针旋转"),
                                   QStringLiteral("顺时针旋转当前视图"));
    acRotateClockwise->setIcon(s->standardIcon(QStyle::SP_BrowserReload));
    acRotateCounterclockwise = makeAction(QStringLiteral("acRotateCounterclockwise"),
                                          QStringLiteral("逆时针旋转"), QStringLiteral("逆时针旋转当前视图"));
    acRotateCounterclockwise->setIcon(s->standardIcon(QStyle::SP_BrowserReload));
    acSinglePageContinuous =
        makeAction(QStringLiteral("acSinglePageContinuous"), QStringLiteral("单页连续显示"), QString(), true);
    acSinglePageContinuous->setIcon(s->standardIcon(QStyle::SP_FileDialogListView));
    acZoomIn = makeAction(QStringLiteral("acZoomIn"), QStringLiteral("放大"),
                          QStringLiteral("放大以获得PDF文档的特写视图"));
    acZoomIn->setIcon(s->standardIcon(QStyle::SP_ArrowUp));
    acZoomOut = makeAction(QStringLiteral("acZoomOut"), QStringLiteral("缩小"),
                           QStringLiteral("缩小以查看缩小后的页面"));
    acZoomOut->setIcon(s->standardIcon(QStyle::SP_ArrowDown));
    acActualSize = makeAction(QStringLiteral("acActualSize"), QStringLiteral("实际尺寸"), QString(), true);
    acZoomPageLevel =
        makeAction(QStringLiteral("acZoomPageLevel"), QStringLiteral("放大到页面级别"), QString(), true);
    acZoomFitWidth =
        makeAction(QStringLiteral("acZoomFitWidth"), QStringLiteral("合适宽度"), QString(), true);
    for (int factor : {10, 25, 50, 75, 100, 125, 150, 200, 400, 500}) {
        QAction* preset = makeAction(QStringLiteral("acZoom%1").arg(factor),
                                     QStringLiteral("%1%").arg(factor), QString(), true);
        m_zoomPresets.append({factor, preset});
        connect(preset, &QAction::triggered, this, [this, factor] {
            m_viewer->setZoomFactor(factor);
            refreshActionStates();
        });
    }
    acExportTiff = makeAction(QStringLiteral("barButtonExportToTIFF"), QStringLiteral("TIFF"),
                              QStringLiteral("导出TIFF"));
    acExportTiff->setIcon(s->standardIcon(QStyle::SP_FileIcon));
    acExportPng =
        makeAction(QStringLiteral("barButtonExportToPNG"), QStringLiteral("PNG"), QStringLiteral("导出PNG"));
    acExportPng->setIcon(s->standardIcon(QStyle::SP_FileIcon));
    acAbout = makeAction(QStringLiteral("barButtonAbout"), QStringLiteral("关于"), QStringLiteral("关于"));
    acAbout->setIcon(s->standardIcon(QStyle::SP_MessageBoxInformation));
    acAllowEdit = makeAction(QStringLiteral("acAllowEdit"), QStringLiteral("只读"), QString(), true);
    acFormDataExport = makeAction(QStringLiteral("acFormDataExport"), QStringLiteral("导出"));
    acFormDataImport = makeAction(QStringLiteral("acFormDataImport"), QStringLiteral("导入"));
    acFormDataReset = makeAction(QStringLiteral("acFormDataReset"), QStringLiteral("重置"));
    actExit = makeAction(QStringLiteral("actExit"), QStringLiteral("Exit"));
    addAction(actExit);

    // Commands of features that are not in this program yet stay disabled.
    for (QAction* later : {acPrint, acFind, acSelectAll, acExportTiff, acExportPng, acAllowEdit,
                           acFormDataExport, acFormDataImport, acFormDataReset})
        later->setEnabled(false);

    auto guarded = [this](QAction* action, std::function<void()> command) {
        connect(action, &QAction::triggered, this, [this, command = std::move(command)] {
            runGuarded(this, command);
            refreshActionStates();
        });
    };
    guarded(acOpen, [this] { openDocument(); });
    guarded(acCloseDocument, [this] { closeDocument(); });
    guarded(acSave, [this] { acSaveExecute(); });
    guarded(acSaveAs, [this] { acSaveAsExecute(); });
    guarded(acSelectTool, [this] { m_viewer->setHandTool(!m_viewer->handTool()); });
    guarded(acHandTool, [this] { m_viewer->setHandTool(!m_viewer->handTool()); });
    guarded(acPrevPage, [this] { m_viewer->goToPrevPage(); });
    guarded(acNextPage, [this] { m_viewer->goToNextPage(); });
    guarded(acFirstPage, [this] { m_viewer->goToFirstPage(); });
    guarded(acLastPage, [this] { m_viewer->goToLastPage(); });
    guarded(acPrevView, [this] { m_viewer->goToPrevView(); });
    guarded(acNextView, [this] { m_viewer->goToNextView(); });
    guarded(acRotateClockwise, [this] { m_viewer->rotateClockwise(); });
    guarded(acRotateCounterclockwise, [this] { m_viewer->rotateCounterclockwise(); });
    guarded(acSinglePageContinuous, [this] { acSinglePageContinuousExecute(); });
    guarded(acZoomIn, [this] { m_viewer->zoomIn(); });
    guarded(acZoomOut, [this] { m_viewer->zoomOut(); });
    guarded(acActualSize, [this] { m_viewer->setZoomFactor(100); });
    guarded(acZoomPageLevel, [this] { m_viewer->setZoomMode(viewer::ZoomMode::Pages); });
    guarded(acZoomFitWidth, [this] { m_viewer->setZoomMode(viewer::ZoomMode::PageWidth); });
    guarded(acAbout, [this] { barButtonAboutClick(); });
    connect(actExit, &QAction::triggered, this, &QWidget::close);
}

void ViewerWindow::buildRibbon() {
    m_ribbon = new Ribbon(this);
    setMenuWidget(m_ribbon);
    QStyle* s = style();
    QWidget* home = m_ribbon->addPage(QStringLiteral("ribbonTabHome"), QStringLiteral("主页"));
    QWidget* forms = m_ribbon->addPage(QStringLiteral("ribbon1Tab1"), QStringLiteral("交互式表单"));

    RibbonGroup* file = m_ribbon->addGroup(home, QStringLiteral("ribbonGroupFile"), QStringLiteral("文件"));
    file->addAction(acOpen);
    file->addAction(acSave);
    file->addAction(acSaveAs);
    file->addAction(acCloseDocument);
    file->beginGroup();
    file->addAction(acPrint);

    RibbonGroup* find = m_ribbon->addGroup(home, QStringLiteral("ribbonGroupFind"), QStringLiteral("查找"));
    find->addAction(acFind);

    RibbonGroup* tools = m_ribbon->addGroup(home, QStringLiteral("ribbonGroupTools"), QStringLiteral("工具"));
    tools->addColumn({acSelectTool, acHandTool});
    tools->beginGroup();
    tools->addAction(acSelectAll, false);

    // Submenu "切换页面" with the page box.
    m_goToPageMenu = new QMenu(QStringLiteral("切换页面"), this);
    m_goToPageMenu->setObjectName(QStringLiteral("bsiGoToPage"));
    m_bseActivePage = new QSpinBox;
    m_bseActivePage->setObjectName(QStringLiteral("bseActivePage"));
    m_bseActivePage->setToolTip(QStringLiteral("转到页面"));
    m_bseActivePage->setKeyboardTracking(false);
    m_bseActivePage->setRange(1, 1);
    m_bseActivePage->setMinimumWidth(60);
    auto* pageBoxAction = new QWidgetAction(m_goToPageMenu);
    pageBoxAction->setDefaultWidget(labelled(m_goToPageMenu, QStringLiteral("转到页:"), m_bseActivePage));
    m_goToPageMenu->addAction(pageBoxAction);
    m_goToPageMenu->addSeparator();
    m_goToPageMenu->addAction(acPrevPage);
    m_goToPageMenu->addAction(acNextPage);
    m_goToPageMenu->addSeparator();
    m_goToPageMenu->addAction(acFirstPage);
    m_goToPageMenu->addAction(acLastPage);
    m_goToPageMenu->addSeparator();
    m_goToPageMenu->addAction(acPrevView);
    m_goToPageMenu->addAction(acNextView);
    connect(m_bseActivePage, &QSpinBox::valueChanged, this, &ViewerWindow::pageBoxChange);

    m_rotateMenu = new QMenu(QStringLiteral("旋转页面"), this);
    m_rotateMenu->setObjectName(QStringLiteral("bsiRotatePages"));
    m_rotateMenu->addAction(acRotateClockwise);
    m_rotateMenu->addAction(acRotateCounterclockwise);

    RibbonGroup* navigation =
        m_ribbon->addGroup(home, QStringLiteral("ribbonGroupNavigation"), QStringLiteral("页面导航"));
    navigation->addColumn({acPrevPage, acNextPage});
    m_goToPageMenuButtons << navigation->addMenu(m_goToPageMenu, QStringLiteral("bsiGoToPageButton"),
                                                 QStringLiteral("切换页面"),
                                                 s->standardIcon(QStyle::SP_FileDialogToParent));
    m_rotateMenuButtons << navigation->addMenu(m_rotateMenu, QStringLiteral("bsiRotatePagesButton"),
                                               QStringLiteral("旋转页面"),
                                               s->standardIcon(QStyle::SP_BrowserReload));

    // Submenu "缩放" with the zoom box; the status bar shows the same menu.
    m_zoomMenu = new QMenu(QStringLiteral("缩放"), this);
    m_zoomMenu->setObjectName(QStringLiteral("bsiZoom"));
    m_bteActualZoom = new QLineEdit;
    m_bteActualZoom->setObjectName(QStringLiteral("bteActualZoom"));
    m_bteActualZoom->setToolTip(QStringLiteral("实际尺寸"));
    m_bteActualZoom->setMaximumWidth(70);
    auto* zoomBoxAction = new QWidgetAction(m_zoomMenu);
    zoomBoxAction->setDefaultWidget(labelled(m_zoomMenu, QStringLiteral("实际尺寸:"), m_bteActualZoom));
    m_zoomMenu->addAction(zoomBoxAction);
    m_zoomMenu->addSeparator();
    for (const auto& preset : m_zoomPresets)
        m_zoomMenu->addAction(preset.second);
    m_zoomMenu->addSeparator();
    m_zoomMenu->addAction(acActualSize);
    m_zoomMenu->addAction(acZoomPageLevel);
    m_zoomMenu->addAction(acZoomFitWidth);
    connect(m_bteActualZoom, &QLineEdit::editingFinished, this,
            [this] { runGuarded(this, [this] { bteActualZoomChange(); }); });

    RibbonGroup* view = m_ribbon->addGroup(home, QStringLiteral("ribbonGroupView"), QStringLiteral("视图"));
    view->addAction(acSinglePageContinuous);
    view->beginGroup();
    view->addColumn({acZoomIn, acZoomOut});
    view->beginGroup();
    m_zoomMenuButtons << view->addMenu(m_zoomMenu, QStringLiteral("bsiZoomButton"), QStringLiteral("缩放"),
                                       s->standardIcon(QStyle::SP_FileDialogInfoView));

    RibbonGroup* exportGroup =
        m_ribbon->addGroup(home, QStringLiteral("ribbonGroupExport"), QStringLiteral("导出"));
    exportGroup->addAction(acExportTiff);
    exportGroup->addAction(acExportPng);

    // Skin gallery.
    m_skinMenu = new QMenu(QStringLiteral("皮肤选择"), this);
    m_skinMenu->setObjectName(QStringLiteral("skinChooserGalleryMenu"));
    auto* skinGroup = new QActionGroup(this);
    for (const QString& skin : skinNames()) {
        QAction* item = m_skinMenu->addAction(skin);
        item->setObjectName(QStringLiteral("skin") + skin);
        item->setCheckable(true);
        item->setChecked(skin == QLatin1String("Basic"));
        skinGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, skin] { skinChanged(skin); });
    }
    RibbonGroup* skins =
        m_ribbon->addGroup(home, QStringLiteral("ribbonGroupSkins"), QStringLiteral("界面选择"));
    skins->addMenu(m_skinMenu, QStringLiteral("skinChooserGalleryItem1"), QStringLiteral("皮肤选择"),
                   s->standardIcon(QStyle::SP_DesktopIcon));

    RibbonGroup* about = m_ribbon->addGroup(home, QStringLiteral("ribbonGroupAbout"), QStringLiteral("关于"));
    about->addAction(acAbout);

    RibbonGroup* options =
        m_ribbon->addGroup(forms, QStringLiteral("ribbonGroupFormOptions"), QStringLiteral("选项"));
    options->addAction(acAllowEdit);
    RibbonGroup* formData =
        m_ribbon->addGroup(forms, QStringLiteral("ribbonGroupFormData"), QStringLiteral("表单数据"));
    formData->addAction(acFormDataExport);
    formData->addAction(acFormDataImport);
    formData->addAction(acFormDataReset);
}

void ViewerWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("ribbonStatusBar1"));
    bar->setSizeGripEnabled(false);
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
    panel1->setMinimumWidth(300);
    panel1->setTextFormat(Qt::PlainText); // messages may quote what another program asked for
    bar->addWidget(panel1);
    m_statusText = panel1;

    // 2: page navigation.
    auto* panel2 = new QWidget(bar);
    panel2->setObjectName(QStringLiteral("statusPanelPages"));
    panel2->setMinimumWidth(100);
    auto* row2 = new QHBoxLayout(panel2);
    row2->setContentsMargins(0, 0, 0, 0);
    row2->setSpacing(1);
    row2->addWidget(toolButton(panel2, acFirstPage));
    row2->addWidget(toolButton(panel2, acPrevPage));
    row2->addWidget(new QLabel(QStringLiteral("页面"), panel2));
    m_sseActivePage = new QSpinBox(panel2);
    m_sseActivePage->setObjectName(QStringLiteral("sseActivePage"));
    m_sseActivePage->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_sseActivePage->setFixedWidth(40);
    m_sseActivePage->setRange(1, 1);
    row2->addWidget(m_sseActivePage);
    m_pageCountText = new QLabel(QStringLiteral(" / 0"), panel2);
    m_pageCountText->setObjectName(QStringLiteral("lblPageCount"));
    row2->addWidget(m_pageCountText);
    row2->addWidget(toolButton(panel2, acNextPage));
    auto* separator = new QFrame(panel2);
    separator->setFrameShape(QFrame::VLine);
    row2->addWidget(separator);
    row2->addWidget(toolButton(panel2, acLastPage));
    bar->addWidget(panel2);
    connect(m_sseActivePage, &QSpinBox::valueChanged, this, &ViewerWindow::pageBoxChange);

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
    m_tbZoomMinus = new QToolButton(panel4);
    m_tbZoomMinus->setObjectName(QStringLiteral("tbZoomMinus"));
    m_tbZoomMinus->setText(QStringLiteral("−"));
    m_tbZoomMinus->setAutoRaise(true);
    m_tbZoom = new QSlider(Qt::Horizontal, panel4);
    m_tbZoom->setObjectName(QStringLiteral("tbZoom"));
    m_tbZoom->setRange(10, 500);
    m_tbZoom->setValue(100);
    m_tbZoom->setTickPosition(QSlider::NoTicks);
    m_tbZoom->setEnabled(false);
    m_tbZoomPlus = new QToolButton(panel4);
    m_tbZoomPlus->setObjectName(QStringLiteral("tbZoomPlus"));
    m_tbZoomPlus->setText(QStringLiteral("+"));
    m_tbZoomPlus->setAutoRaise(true);
    row4->addWidget(m_tbZoomMinus);
    row4->addWidget(m_tbZoom, 1);
    row4->addWidget(m_tbZoomPlus);
    bar->addWidget(panel4);
    connect(m_tbZoom, &QSlider::valueChanged, this, &ViewerWindow::tbZoomPropertiesChange);
    connect(m_tbZoomMinus, &QToolButton::clicked, this,
            [this] { m_tbZoom->triggerAction(QAbstractSlider::SliderSingleStepSub); });
    connect(m_tbZoomPlus, &QToolButton::clicked, this,
            [this] { m_tbZoom->triggerAction(QAbstractSlider::SliderSingleStepAdd); });
}

// ---------------------------------------------------------------------------------------------

void ViewerWindow::showStatusMessage(const QString& text) {
    m_statusText->setText(text);
    if (text.isEmpty()) return;
    QTimer::singleShot(kStatusMessageMs, m_statusText, [label = m_statusText, text] {
        if (label->text() == text) label->clear();
    });
}

QString ViewerWindow::statusMessage() const {
    return m_statusText->text();
}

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
    m_modalLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    m_modalLoop = nullptr;
}

void ViewerWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    if (m_modalLoop) m_modalLoop->quit();
}

void ViewerWindow::updateControls() {
    const bool loaded = m_viewer->isDocumentLoaded();
    const QString file = loaded ? m_viewer->document()->fileName() : QString();
    setWindowTitle(file.isEmpty() ? QString::fromUtf8(kCaption)
                                  : file + QStringLiteral(" - ") + QString::fromUtf8(kCaption));
    m_tbZoom->setEnabled(loaded);
    m_tbZoomMinus->setEnabled(loaded);
    m_tbZoomPlus->setEnabled(loaded);
    m_bteActualZoom->setEnabled(loaded);
    m_bseActivePage->setEnabled(loaded);
    acSinglePageContinuous->setEnabled(loaded);
    for (QMenu* menu : {m_zoomMenu, m_rotateMenu, m_goToPageMenu})
        menu->setEnabled(loaded);
    for (QToolButton* button : m_zoomMenuButtons + m_rotateMenuButtons + m_goToPageMenuButtons)
        button->setEnabled(loaded);
    statusBar()->setVisible(loaded);
    updatePageEdit();
    refreshActionStates();
}

void ViewerWindow::updatePageEdit() {
    const bool loaded = m_viewer->isDocumentLoaded();
    const int count = m_viewer->pageCount();
    ++m_lockCount;
    for (QSpinBox* box : {m_bseActivePage, m_sseActivePage}) {
        box->setEnabled(loaded);
        box->setRange(1, std::max(1, count));
        box->setValue(1);
    }
    m_pageCountText->setText(QStringLiteral(" / %1").arg(count));
    --m_lockCount;
}

void ViewerWindow::refreshActionStates() {
    const bool loaded = m_viewer->isDocumentLoaded() && m_viewer->isEnabled();
    const int page = m_viewer->currentPageIndex();
    const int count = m_viewer->pageCount();
    acCloseDocument->setEnabled(loaded);
    viewer::DocumentSource* document = m_viewer->document();
    const bool savable = loaded && document && document->canSave();
    acSave->setEnabled(savable && document->isModified());
    acSaveAs->setEnabled(savable);
    acSelectTool->setEnabled(loaded);
    acHandTool->setEnabled(loaded);
    acSelectTool->setChecked(!m_viewer->handTool());
    acHandTool->setChecked(m_viewer->handTool());
    acPrevPage->setEnabled(loaded && page > 0);
    acNextPage->setEnabled(loaded && page < count - 1);
    acFirstPage->setEnabled(loaded && page != 0);
    acLastPage->setEnabled(loaded && page < count - 1);
    acPrevView->setEnabled(loaded && m_viewer->canGoToPrevView());
    acNextView->setEnabled(loaded && m_viewer->canGoToNextView());
    acRotateClockwise->setEnabled(loaded);
    acRotateCounterclockwise->setEnabled(loaded);
    acZoomIn->setEnabled(loaded && m_viewer->canZoomIn());
    acZoomOut->setEnabled(loaded && m_viewer->canZoomOut());
    const int factor = m_viewer->zoomFactor();
    for (const auto& preset : m_zoomPresets) {
        preset.second->setEnabled(loaded);
        preset.second->setChecked(factor == preset.first);
    }
    acActualSize->setEnabled(loaded);
    acActualSize->setChecked(factor == 100);
    acZoomPageLevel->setEnabled(loaded);
    acZoomPageLevel->setChecked(m_viewer->zoomMode() == viewer::ZoomMode::Pages);
    acZoomFitWidth->setEnabled(loaded);
    acZoomFitWidth->setChecked(m_viewer->zoomMode() == viewer::ZoomMode::PageWidth);
}

void ViewerWindow::openDocument() {
    const QString path =
        m_desktop->chooseOpenFile(QApplication::activeWindow() ? QApplication::activeWindow() : this,
                                  QStringLiteral("打开"), QStringLiteral("PDF 文档 (*.pdf)"));
    if (path.isEmpty()) return;
    m_viewer->loadFromFile(path);
    m_viewer->setFocus();
}

void ViewerWindow::acSaveExecute() {
    viewer::DocumentSource* document = m_viewer->document();
    if (!document || !document->canSave()) return;
    document->save(document->fileName(), QString(), {});
}

void ViewerWindow::acSaveAsExecute() {
    viewer::DocumentSource* document = m_viewer->document();
    if (!document || !document->canSave()) return;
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
    progress.setWindowTitle(QStringLiteral("Saving..."));
    progress.setLabelText(QStringLiteral("Please wait while the document is saved."));
    progress.setCancelButton(nullptr);
    progress.setRange(0, 100);
    progress.setMinimumDuration(0);
    progress.setWindowModality(Qt::WindowModal);
    progress.show();
    struct Restore {
        ViewerWindow* window;
        ~Restore() {
            window->m_viewer->setEnabled(true);
            window->refreshActionStates();
        }
    } restore{this};
    document->save(path, QStringLiteral("PDF Viewer Demo"), [&progress](int percent) {
        progress.setValue(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

void ViewerWindow::closeDocument() {
    viewer::DocumentSource* document = m_viewer->document();
    if (document && document->isModified()) {
        const QString name = QFileInfo(document->fileName()).completeBaseName();
        QMessageBox box(
            QMessageBox::Information, QString::fromUtf8(kApplicationTitle),
            QStringLiteral("The document %1 was changed. Do you want to save your changes before closing?")
                .arg(name),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("saveQuestion"));
        switch (box.exec()) {
        case QMessageBox::Yes:
            acSaveExecute(); // the document stays open
            return;
        case QMessageBox::No:
            break;
        default:
            return;
        }
    }
    m_viewer->clear();
}

void ViewerWindow::pdfViewer1DocumentLoaded() {
    m_viewer->setZoomFactor(100); // every document starts at 100 percent
    m_viewer->clearViewStateHistory();
    updateControls();
}

void ViewerWindow::pdfViewer1DocumentUnloaded() {
    updateControls();
}

void ViewerWindow::pdfViewer1SelectedPageChanged(int pageIndex) {
    ++m_lockCount;
    struct Unlock {
        int& count;
        ~Unlock() { --count; }
    } unlock{m_lockCount};
    const int count = m_viewer->pageCount();
    m_bseActivePage->setValue(pageIndex + 1);
    m_sseActivePage->setValue(std::clamp(pageIndex + 1, 1, std::max(1, count)));
    m_pageCountText->setText(QStringLiteral(" / %1").arg(count));
    refreshActionStates();
}

void ViewerWindow::pageBoxChange(int value) {
    if (m_lockCount > 0) return;
    runGuarded(this, [this, value] { m_viewer->setCurrentPageIndex(value - 1); });
}

void ViewerWindow::pdfViewer1ZoomFactorChanged(int factor) {
    m_bteActualZoom->setText(QString::number(factor));
    bteActualZoomChange();
    m_tbZoom->setValue(factor);
    m_zoomText->setText(QStringLiteral("%1%").arg(m_tbZoom->value()));
    refreshActionStates();
}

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

void ViewerWindow::bteActualZoomChange() {
    // Writing the factor the viewer already has must not end an automatic zoom mode.
    const int factor = parseZoomText(m_bteActualZoom->text(), m_prevZoomFactor);
    if (factor != m_viewer->zoomFactor()) m_viewer->setZoomFactor(factor);
    m_prevZoomFactor = m_viewer->zoomFactor();
    m_bteActualZoom->setText(QStringLiteral("%1%").arg(m_prevZoomFactor));
}

void ViewerWindow::tbZoomPropertiesChange(int position) {
    m_zoomText->setText(QStringLiteral("%1%").arg(position));
    if (position != m_viewer->zoomFactor()) m_viewer->setZoomFactor(position);
}

void ViewerWindow::pdfViewer1HyperlinkClick(const QString& address, bool* handled) {
    *handled = true; // the viewer never opens addresses itself
    const QUrl url = parseExternalUrl(address);
    if (!url.isValid()) return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("安全警告"),
                    hyperlinkQuestion(url.toString(QUrl::FullyEncoded)), QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setObjectName(QStringLiteral("hyperlinkQuestion"));
    box.setTextFormat(Qt::PlainText);
    if (box.exec() == QMessageBox::Yes) viewer::openExternalAddress(m_desktop, address);
}

void ViewerWindow::pdfViewer1AttachmentOpen(const viewer::AttachmentInfo& attachment, bool* handled) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("安全警告"), attachmentQuestion(attachment.fileName),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("attachmentQuestion"));
    box.setTextFormat(Qt::PlainText);
    *handled = box.exec() != QMessageBox::Yes;
}

void ViewerWindow::pdfViewer1AttachmentSave(const viewer::AttachmentInfo& attachment, bool* handled) {
    *handled = true;
    const QString chosen = m_desktop->chooseSaveFile(
        this, QStringLiteral("保存附件"), safeAttachmentName(attachment.fileName), viewer::allFilesFilter());
    if (chosen.isEmpty()) return;
    const QFileInfo info(chosen);
    const QString path = info.absolutePath() + QLatin1Char('/') + safeAttachmentName(info.fileName());
    runGuarded(this, [&] {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(attachment.data) != attachment.data.size() ||
            !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
    });
}

void ViewerWindow::pdfViewer1CustomDrawPreRenderPage(QPainter* painter, const viewer::PreRenderPageInfo& info,
                                                     bool* done) {
    if (!info.thumbnail.isNull()) return; // the viewer stretches the older bitmap
    *done = true;
    const QRect page = info.bounds;
    painter->fillRect(page, Qt::white);
    if (!hasPlaceholderPicture()) return;
    const QPoint centre((page.left() + page.right() + 1) / 2, (page.top() + page.bottom() + 1) / 2);
    const QRect area(QPoint(centre.x() - page.width() / 3, centre.y() - page.height() / 3),
                     QPoint(centre.x() + page.width() / 3, centre.y() + page.height() / 3));
    const QSizeF picture = m_preRenderPageImage->defaultSize();
    if (picture.isEmpty() || area.isEmpty()) return;
    const QSizeF fitted = picture.scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
    const QRectF target(area.left() + (area.width() - fitted.width()) / 2.0,
                        area.top() + (area.height() - fitted.height()) / 2.0, fitted.width(),
                        fitted.height());
    m_preRenderPageImage->render(painter, target);
}

void ViewerWindow::acSinglePageContinuousExecute() {
    m_viewer->setPageLayout(acSinglePageContinuous->isChecked() ? viewer::PageLayout::SinglePageContinuous
                                                                : viewer::PageLayout::Default);
}

void ViewerWindow::skinChanged(const QString& skin) {
    applySkin(skin);
    m_ribbon->setColorScheme(currentSkin());
}

void ViewerWindow::barButtonAboutClick() {
    if (!m_about) return;
    centreOnScreen(m_about);
    m_about->exec();
}

} // namespace app
