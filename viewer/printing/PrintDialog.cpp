#include "viewer/printing/PrintDialog.h"

#include "viewer/base/PageRangesText.h"
#include "viewer/printing/CupsJob.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

// The resolution of bitmaps sent when printing as image: the printer's, within reason.
constexpr int kMaxImageDpi = 600;
constexpr int kFileImageDpi = 300;

QRadioButton* radio(QWidget* parent, const char* name, const QString& text) {
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& text) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

} // namespace

PdfPrintDialog::PdfPrintDialog(std::shared_ptr<DocumentSource> document, int currentPage, int viewRotation,
                               const std::vector<int>& preselected, QWidget* parent)
    : QDialog(parent), m_document(std::move(document)), m_currentPage(currentPage),
      m_viewRotation(viewRotation) {
    setObjectName(QStringLiteral("PdfPrintDialog"));
    setWindowTitle(QStringLiteral("打印"));
    auto* main = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    main->addLayout(left);
    main->addLayout(right, 1);

    // Printer and print to file.
    auto* printerBox = new QGroupBox(QStringLiteral("打印机"), this);
    auto* printerGrid = new QGridLayout(printerBox);
    cbPrinter = new QComboBox(printerBox);
    cbPrinter->setObjectName(QStringLiteral("cbPrinter"));
    const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        cbPrinter->addItem(name);
    if (int i = cbPrinter->findText(defaultPrinter); i >= 0) cbPrinter->setCurrentIndex(i);
    printerGrid->addWidget(new QLabel(QStringLiteral("名称:"), printerBox), 0, 0);
    printerGrid->addWidget(cbPrinter, 0, 1);
    cbPrintToFile = check(printerBox, "cbPrintToFile", QStringLiteral("打印到文件"));
    edFileName = new QLineEdit(printerBox);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    printerGrid->addWidget(cbPrintToFile, 1, 0);
    printerGrid->addWidget(edFileName, 1, 1);
    if (cbPrinter->count() == 0) {
        cbPrintToFile->setChecked(true);
        cbPrintToFile->setEnabled(false);
        cbPrinter->setEnabled(false);
    }
    edFileName->setEnabled(cbPrintToFile->isChecked());
    left->addWidget(printerBox);

    // Pages and copies.
    auto* pagesBox = new QGroupBox(QStringLiteral("页面范围"), this);
    auto* pagesGrid = new QGridLayout(pagesBox);
    rbtnAllPages = radio(pagesBox, "rbtnAllPages", QStringLiteral("全部(&L)"));
    rbtnCurrentPage = radio(pagesBox, "rbtnCurrentPage", QStringLiteral("当前页(&E)"));
    rbtnPageRanges = radio(pagesBox, "rbtnPageRanges", QStringLiteral("页码范围(&G):"));
    edPageRanges = new QLineEdit(pagesBox);
    edPageRanges->setObjectName(QStringLiteral("edPageRanges"));
    edPageRanges->setPlaceholderText(QStringLiteral("1,3,5-12"));
    pagesGrid->addWidget(rbtnAllPages, 0, 0, 1, 2);
    pagesGrid->addWidget(rbtnCurrentPage, 1, 0, 1, 2);
    pagesGrid->addWidget(rbtnPageRanges, 2, 0);
    pagesGrid->addWidget(edPageRanges, 2, 1);
    left->addWidget(pagesBox);
    auto* copiesBox = new QGroupBox(QStringLiteral("副本"), this);
    auto* copiesRow = new QHBoxLayout(copiesBox);
    seCopies = new QSpinBox(copiesBox);
    seCopies->setObjectName(QStringLiteral("seCopies"));
    seCopies->setRange(1, 999);
    cbCollate = check(copiesBox, "cbCollate", QStringLiteral("逐份打印(&T)"));
    cbCollate->setChecked(true);
    copiesRow->addWidget(new QLabel(QStringLiteral("份数(&C):"), copiesBox));
    copiesRow->addWidget(seCopies);
    copiesRow->addWidget(cbCollate);
    left->addWidget(copiesBox);

    // Placement and scaling.
    gbxPlacementAndScaling = new QGroupBox(QStringLiteral("放置和缩放"), this);
    gbxPlacementAndScaling->setObjectName(QStringLiteral("gbxPlacementAndScaling"));
    auto* placement = new QGridLayout(gbxPlacementAndScaling);
    rbtnAdjustTo = radio(gbxPlacementAndScaling, "rbtnAdjustTo", QStringLiteral("调整到(&A):"));
    seScaleFactor = new QSpinBox(gbxPlacementAndScaling);
    seScaleFactor->setObjectName(QStringLiteral("seScaleFactor"));
    seScaleFactor->setRange(10, 500);
    seScaleFactor->setValue(100);
    auto* percent = new QLabel(QStringLiteral("% 正常大小"), gbxPlacementAndScaling);
    percent->setObjectName(QStringLiteral("lblPercentOfNormalSize"));
    rbtnFitToWidth = radio(gbxPlacementAndScaling, "rbtnFitToWidth", QStringLiteral("适应页宽(&F)"));
    auto* centre = new QLabel(QStringLiteral("居中方式"), gbxPlacementAndScaling);
    centre->setObjectName(QStringLiteral("lblCenterOnPage"));
    cbCenterHorz = check(gbxPlacementAndScaling, "cbCenterHorz", QStringLiteral("水平(&Z)"));
    cbCenterVert = check(gbxPlacementAndScaling, "cbCenterVert", QStringLiteral("垂直(&V)"));
    placement->addWidget(rbtnAdjustTo, 0, 0);
    placement->addWidget(seScaleFactor, 0, 1);
    placement->addWidget(percent, 0, 2);
    placement->addWidget(rbtnFitToWidth, 1, 0, 1, 3);
    placement->addWidget(centre, 2, 0);
    placement->addWidget(cbCenterHorz, 2, 1);
    placement->addWidget(cbCenterVert, 2, 2);
    left->addWidget(gbxPlacementAndScaling);

    // Orientation.
    gbxOrientation = new QGroupBox(QStringLiteral("方向 "), this);
    gbxOrientation->setObjectName(QStringLiteral("Orientation"));
    auto* orientation = new QVBoxLayout(gbxOrientation);
    rbtnAutoOrientation = radio(gbxOrientation, "rbtnAutoOrientation", QStringLiteral("自动调整"));
    rbtnPortrait = radio(gbxOrientation, "rbtnPortrait", QStringLiteral("纵向(&O)"));
    rbtnLandscape = radio(gbxOrientation, "rbtnLandscape", QStringLiteral("横向(&L)"));
    orientation->addWidget(rbtnAutoOrientation);
    orientation->addWidget(rbtnPortrait);
    orientation->addWidget(rbtnLandscape);
    left->addWidget(gbxOrientation);
    cbPrintAsImage = check(this, "cbPrintAsImage", QStringLiteral("打印为图像"));
    left->addWidget(cbPrintAsImage);
    left->addStretch();

    // Preview: whole pages, always through bitmaps.
    gbxPreview = new QGroupBox(QStringLiteral("预览(W)"), this);
    gbxPreview->setObjectName(QStringLiteral("gbxPreview"));
    auto* previewLayout = new QVBoxLayout(gbxPreview);
    m_previewPrinter = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    m_previewPrinter->setFullPage(true);
    preview = new QPrintPreviewWidget(m_previewPrinter.get(), gbxPreview);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setMinimumSize(360, 420);
    preview->setZoomMode(QPrintPreviewWidget::FitInView);
    preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    previewLayout->addWidget(preview);
    right->addWidget(gbxPreview, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    right->addLayout(buttons);

    // Defaults: fit, centred both ways, orientation automatic, all pages or the preselection.
    rbtnFitToWidth->setChecked(true);
    seScaleFactor->setEnabled(false);
    cbCenterHorz->setChecked(true);
    cbCenterVert->setChecked(true);
    rbtnAutoOrientation->setChecked(true);
    std::vector<int> numbers;
    for (int n : preselected)
        if (n >= 1 && n <= m_document->pageCount()) numbers.push_back(n);
    const QString ranges = pageRangesText(numbers);
    if (!ranges.isEmpty()) {
        rbtnPageRanges->setChecked(true);
        edPageRanges->setText(ranges);
        applyPageRanges();
    } else {
        rbtnAllPages->setChecked(true);
    }

    connect(cbPrinter, &QComboBox::currentIndexChanged, this, &PdfPrintDialog::printerChanged);
    connect(cbPrintToFile, &QCheckBox::toggled, this, &PdfPrintDialog::printerChanged);
    for (QRadioButton* r : {rbtnAllPages, rbtnCurrentPage, rbtnPageRanges})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) pageChoiceChanged();
        });
    connect(edPageRanges, &QLineEdit::editingFinished, this, [this] {
        if (rbtnPageRanges->isChecked()) applyPageRanges();
    });
    connect(rbtnAdjustTo, &QRadioButton::toggled, this, [this](bool on) {
        seScaleFactor->setEnabled(on);
        layoutChanged();
    });
    connect(seScaleFactor, &QSpinBox::valueChanged, this, &PdfPrintDialog::layoutChanged);
    for (QCheckBox* c : {cbCenterHorz, cbCenterVert})
        connect(c, &QCheckBox::toggled, this, &PdfPrintDialog::layoutChanged);
    for (QRadioButton* r : {rbtnAutoOrientation, rbtnPortrait, rbtnLandscape})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) layoutChanged();
        });
    connect(preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* p) { paintSheets(p, true); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    printerChanged();
}

PdfPrintDialog::~PdfPrintDialog() = default;

QSizeF PdfPrintDialog::sheetSize() const {
    if (!cbPrintToFile->isChecked() && cbPrinter->count() > 0) {
        const QPageSize size = QPrinterInfo::printerInfo(cbPrinter->currentText()).defaultPageSize();
        if (size.isValid()) return size.size(QPageSize::Point);
    }
    return QPageSize(QPageSize::A4).size(QPageSize::Point);
}

PrintLayout PdfPrintDialog::layout() const {
    PrintLayout l;
    l.sheetSize = sheetSize();
    l.fitToPage = rbtnFitToWidth->isChecked();
    l.scalePercent = seScaleFactor->value();
    l.centerHorizontally = cbCenterHorz->isChecked();
    l.centerVertically = cbCenterVert->isChecked();
    l.orientation = rbtnPortrait->isChecked()    ? PrintLayout::Orientation::Portrait
                    : rbtnLandscape->isChecked() ? PrintLayout::Orientation::Landscape
                                                 : PrintLayout::Orientation::Auto;
    l.viewRotation = m_viewRotation;
    return l;
}

void PdfPrintDialog::printerChanged() {
    edFileName->setEnabled(cbPrintToFile->isChecked());
    layoutChanged();
}

void PdfPrintDialog::pageChoiceChanged() {
    if (rbtnCurrentPage->isChecked())
        setPages({m_currentPage});
    else if (rbtnAllPages->isChecked())
        setPages({});
    else
        applyPageRanges();
}

void PdfPrintDialog::applyPageRanges() {
    std::vector<int> pages;
    QString error;
    m_pageRangesValid = parsePageRangesText(edPageRanges->text(), m_document->pageCount(), pages, error);
    edPageRanges->setToolTip(error);
    // A text that does not parse keeps the previous pages.
    if (m_pageRangesValid) setPages(std::move(pages));
}

void PdfPrintDialog::setPages(std::vector<int> pages) {
    if (pages == m_pages) return;
    m_pages = std::move(pages);
    layoutChanged();
}

void PdfPrintDialog::layoutChanged() {
    if (preview) preview->updatePreview();
}

void PdfPrintDialog::paintSheets(QPrinter* printer, bool forPreview) {
    std::vector<int> pages = m_pages;
    if (pages.empty())
        for (int i = 0; i < m_document->pageCount(); ++i)
            pages.push_back(i);
    const PrintLayout l = layout();
    printer->setFullPage(true);
    printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    printer->setPageSize(QPageSize(l.sheetSize, QPageSize::Point, QString(), QPageSize::FuzzyMatch));
    QPainter painter;
    int sheets = 0;
    for (int index : pages) {
        const PrintSheet sheet = m_document->printSheet(index, l);
        printer->setPageOrientation(sheet.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        if (sheets == 0) {
            if (!painter.begin(printer)) return;
        } else if (!printer->newPage()) {
            break;
        }
        ++sheets;
        const double k = printer->resolution() / 72.0;
        const QRectF target(sheet.page.x() * k, sheet.page.y() * k, sheet.page.width() * k,
                            sheet.page.height() * k);
        QSizeF page = m_document->pageSize(index);
        if (m_viewRotation == 90 || m_viewRotation == 270) page.transpose();
        if (page.width() <= 0 || target.width() <= 0) continue;
        const double dpi = std::clamp(target.width() * 72.0 / page.width(), 9.0, double(kMaxImageDpi));
        RenderRequest request;
        request.pageIndex = index;
        request.dpi = dpi;
        request.rotation = m_viewRotation;
        request.printing = !forPreview;
        const QImage image = m_document->renderPage(request);
        if (image.isNull()) continue;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, forPreview);
        painter.drawImage(target, image);
    }
    if (painter.isActive()) painter.end();
    if (forPreview) m_previewSheets = sheets;
}

bool PdfPrintDialog::print() {
    const bool toFile = cbPrintToFile->isChecked();
    const QString file = edFileName->text();
    if (toFile && file.isEmpty()) return false;
    const PrintLayout l = layout();
    if (cbPrintAsImage->isChecked()) {
        QPrinter printer(QPrinter::HighResolution);
        if (toFile) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            printer.setResolution(kFileImageDpi);
        } else {
            printer.setPrinterName(cbPrinter->currentText());
            printer.setResolution(std::min(printer.resolution(), kMaxImageDpi));
            printer.setCopyCount(seCopies->value());
            printer.setCollateCopies(cbCollate->isChecked());
        }
        printer.setDocName(m_document->fileName());
        paintSheets(&printer, false);
        return true;
    }
    PrintJobRequest request;
    request.layout = l;
    request.pages = m_pages;
    if (request.pages.empty())
        for (int i = 0; i < m_document->pageCount(); ++i)
            request.pages.push_back(i);
    if (toFile) {
        request.path = file;
        return m_document->writePrintJob(request);
    }
    QTemporaryDir folder;
    request.path = folder.filePath(QStringLiteral("job.pdf"));
    if (!m_document->writePrintJob(request)) return false;
    CupsJobOptions options;
    options.printer = cbPrinter->currentText();
    options.title = QFileInfo(m_document->fileName()).fileName();
    options.copies = seCopies->value();
    options.collate = cbCollate->isChecked();
    options.media = QPageSize(l.sheetSize, QPageSize::Point, QString(), QPageSize::FuzzyMatch).key();
    options.orientation = l.orientation == PrintLayout::Orientation::Portrait    ? 3
                          : l.orientation == PrintLayout::Orientation::Landscape ? 4
                                                                                 : 0;
    submitCupsJob(request.path, options);
    return true;
}

} // namespace viewer
