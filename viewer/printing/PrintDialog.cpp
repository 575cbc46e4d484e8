/*
 * Shows the print dialog and carries out the chosen job. PdfPrintDialog keeps the printer, paper,
 * page, copy, placement and orientation controls, and every change ends in layoutChanged, which
 * builds a PrintChoice through choice() and passes its pages and layout to the PrintPreview. An
 * empty m_pages stands for all pages, and choice() expands it. runPrintJob takes a PrintChoice
 * down one of three paths: bitmaps painted directly into a QPrinter, a PDF of sheets written to
 * the user's file, or a PDF written in a temporary folder and submitted to CUPS.
 */
#include "viewer/printing/PrintDialog.h"

#include "viewer/base/DocumentError.h"
#include "viewer/base/PageRangesText.h"
#include "viewer/printing/CupsJob.h"
#include "viewer/printing/PrintPreview.h"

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
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

// The resolution of bitmaps sent when printing as image: the printer's, within reason; print to
// file writes its bitmaps at kFileImageDpi.
constexpr int kMaxImageDpi = 600;
// Used as the bitmap resolution on the PDF path, which covers both print to file and the CUPS
// route.
constexpr int kFileImageDpi = 300;

// Helpers that also give each control its object name.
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

// Draws each page of the job as a bitmap onto its sheet of the printer at the printer's
// resolution (printing as image). The sheets drawn, or -1 when cancelled between pages.
int paintImageSheets(DocumentSource& document, const PrintChoice& job, QPrinter& printer,
                     const std::function<void(int)>& progress, const std::function<bool()>& cancelled) {
    const PrintLayout& l = job.layout;
    // Full page with zero margins, so the sheet's point coordinates map from the paper's own
    // origin.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    // The sheet size is given in points and fuzzily matched to a standard size.
    printer.setPageSize(QPageSize(l.sheetSize, QPageSize::Point, QString(), QPageSize::FuzzyMatch));
    QPainter painter;
    int sheets = 0;
    for (size_t i = 0; i < job.pages.size(); ++i) {
        // Cancellation is checked before each page and reported as -1.
        if (cancelled && cancelled()) return -1;
        const int index = job.pages[i];
        const PrintSheet sheet = document.printSheet(index, l);
        // The orientation is set before begin() or newPage(), so each sheet takes its own
        // orientation.
        printer.setPageOrientation(sheet.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        if (sheets == 0) {
            // The painter starts on the first sheet; if begin() fails, 0 is returned and nothing
            // is printed. A failed newPage() ends the loop with the sheets drawn so far.
            if (!painter.begin(&printer)) return 0;
        } else if (!printer.newPage()) {
            break;
        }
        ++sheets;
        // Converts points to device pixels. At 600 dpi, k is about 8.33, so a 72 pt wide page box
        // becomes 600 px.
        const double k = printer.resolution() / 72.0;
        const QRectF target(sheet.page.x() * k, sheet.page.y() * k, sheet.page.width() * k,
                            sheet.page.height() * k);
        QSizeF page = document.pageSize(index);
        // At 90 or 270 degrees the page's width and height swap, so the dpi below compares widths
        // along the same axis.
        if (l.viewRotation == 90 || l.viewRotation == 270) page.transpose();
        if (page.width() > 0 && target.width() > 0) {
            RenderRequest request;
            request.pageIndex = index;
            // The dpi is chosen so the image is as wide as the target. Example: a 4800 px target
            // and a 612 pt page give 4800 × 72 / 612 ≈ 565 dpi, which is then clamped to 9–600.
            request.dpi = std::clamp(target.width() * 72.0 / page.width(), 9.0, double(kMaxImageDpi));
            request.rotation = l.viewRotation;
            request.printing = true;
            request.cancelled = cancelled;
            const QImage image = document.renderPage(request);
            // Checked again after rendering, since a page render can take long; a cancelled image
            // is not drawn.
            if (cancelled && cancelled()) return -1;
            if (!image.isNull()) {
                painter.drawImage(target, image);
            }
        }
        // Progress as a percentage of pages done, e.g. 3 of 4 gives 75.
        if (progress) progress(int((i + 1) * 100 / job.pages.size()));
    }
    // end() runs only if painting began; if no sheet was begun, 0 is returned.
    if (painter.isActive()) painter.end();
    return sheets;
}

} // namespace

bool runPrintJob(DocumentSource& document, const PrintChoice& job, const std::function<void(int)>& progress,
                 const std::function<bool()>& cancelled) {
    // Empty pages, or print to file with no name, return false before any progress is reported.
    if (job.pages.empty()) return false;
    if (job.toFile && job.fileName.isEmpty()) return false;
    if (progress) progress(0);
    if (job.asImage && !job.toFile) {
        // Bitmaps at the printer's resolution, through the printing system's own driver.
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(job.printer);
        printer.setResolution(std::clamp(job.imageDpi, 72, kMaxImageDpi));
        printer.setCopyCount(job.copies);
        printer.setCollateCopies(job.collate);
        printer.setDocName(job.title);
        const int sheets = paintImageSheets(document, job, printer, progress, cancelled);
        if (sheets < 0) {
            // abort() discards the partly spooled job after a cancel.
            printer.abort();
            return false;
        }
        // False when not a single sheet could be drawn.
        return sheets > 0;
    }
    // A PDF of sheets: vectors, or bitmaps when printing as image to a file. Written beside the
    // target and renamed when complete, so a cancel leaves nothing behind.
    PrintJobRequest request;
    request.layout = job.layout;
    request.pages = job.pages;
    request.asImage = job.asImage;
    request.dpi = kFileImageDpi;
    request.cancelled = cancelled;
    request.progress = progress;
    if (job.toFile) {
        request.path = job.fileName;
        // Print to file hands the user's path straight to writePrintJob.
        return document.writePrintJob(request);
    }
    // The folder, with job.pdf inside, is removed when this object goes out of scope after
    // submission returns.
    QTemporaryDir folder;
    // A failure to create the folder is thrown as a DocumentError rather than returned as false.
    if (!folder.isValid()) throw DocumentError("Cannot make a folder for the print job.");
    request.path = folder.filePath(QStringLiteral("job.pdf"));
    if (!document.writePrintJob(request)) return false;
    // A cancel that arrives after the file was written still skips submission.
    if (cancelled && cancelled()) return false;
    CupsJobOptions options;
    options.printer = job.printer;
    options.title = job.title;
    options.copies = job.copies;
    options.collate = job.collate;
    options.media = job.paperKey;
    // Portrait maps to 3, Landscape to 4, and Auto to 0, which submitCupsJob leaves unsent.
    options.orientation = job.layout.orientation == PrintLayout::Orientation::Portrait    ? 3
                          : job.layout.orientation == PrintLayout::Orientation::Landscape ? 4
                                                                                          : 0;
    // submitCupsJob throws when the job is refused, so reaching true means CUPS accepted it.
    submitCupsJob(request.path, options);
    return true;
}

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
    // The system's default printer is preselected if it appears in the list.
    const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        cbPrinter->addItem(name);
    if (int i = cbPrinter->findText(defaultPrinter); i >= 0) cbPrinter->setCurrentIndex(i);
    printerGrid->addWidget(new QLabel(QStringLiteral("名称:"), printerBox), 0, 0);
    printerGrid->addWidget(cbPrinter, 0, 1);
    cbPaper = new QComboBox(printerBox);
    cbPaper->setObjectName(QStringLiteral("cbPaper"));
    printerGrid->addWidget(new QLabel(QStringLiteral("纸张:"), printerBox), 1, 0);
    printerGrid->addWidget(cbPaper, 1, 1);
    cbPrintToFile = check(printerBox, "cbPrintToFile", QStringLiteral("打印到文件"));
    edFileName = new QLineEdit(printerBox);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    printerGrid->addWidget(cbPrintToFile, 2, 0);
    printerGrid->addWidget(edFileName, 2, 1);
    // With no printers, print to file is forced on and locked, and the printer box is disabled.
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
    auto* copiesLabel = new QLabel(QStringLiteral("份数(&C):"), copiesBox);
    copiesLabel->setBuddy(seCopies); // the accelerator, not a literal "&"
    copiesRow->addWidget(copiesLabel);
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
    preview = new PrintPreview(m_document, gbxPreview);
    preview->setObjectName(QStringLiteral("preview"));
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
    // Preselected numbers are 1-based; those outside 1..pageCount are dropped, and if none remain,
    // all pages are chosen.
    for (int n : preselected)
        if (n >= 1 && n <= m_document->pageCount()) numbers.push_back(n);
    const QString ranges = pageRangesText(numbers);
    if (!ranges.isEmpty()) {
        rbtnPageRanges->setChecked(true);
        edPageRanges->setText(ranges);
        // Parses the text just set back into m_pages.
        applyPageRanges();
    } else {
        rbtnAllPages->setChecked(true);
    }

    // Connections are made after the defaults, so setting the defaults above fires none of these
    // handlers.
    connect(cbPrinter, &QComboBox::currentIndexChanged, this, &PdfPrintDialog::printerChanged);
    connect(cbPrintToFile, &QCheckBox::toggled, this, &PdfPrintDialog::printerChanged);
    for (QRadioButton* r : {rbtnAllPages, rbtnCurrentPage, rbtnPageRanges})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // toggled also fires for the button that turns off; only the one turning on acts.
            if (on) pageChoiceChanged();
        });
    // The ranges are re-parsed when editing ends, and only while the ranges button is chosen.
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
    connect(cbPaper, &QComboBox::currentIndexChanged, this, &PdfPrintDialog::layoutChanged);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the papers, then builds the first preview.
    fillPapers();
    layoutChanged();
}

PdfPrintDialog::~PdfPrintDialog() = default;

QPageSize PdfPrintDialog::paper() const {
    const int i = cbPaper->currentIndex();
    // Falls back to A4 when no paper is selected or the index is out of range.
    return i >= 0 && i < int(m_papers.size()) ? m_papers[size_t(i)] : QPageSize(QPageSize::A4);
}

PrintLayout PdfPrintDialog::layout() const {
    PrintLayout l;
    l.sheetSize = paper().size(QPageSize::Point);
    // The fit mode follows the fit-to-width button; the scale percentage is passed along even
    // while fitting.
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

// A change of printer or of print to file is a change of device: its default paper and the
// default scale factor come back; the scale mode and the orientation stay as chosen.
void PdfPrintDialog::printerChanged() {
    edFileName->setEnabled(cbPrintToFile->isChecked());
    // Blocked so the reset to 100 does not rebuild the preview before the papers are refilled;
    // layoutChanged runs once at the end.
    const QSignalBlocker blockScale(seScaleFactor);
    seScaleFactor->setValue(100);
    fillPapers();
    layoutChanged();
}

// The papers of the chosen device, its default selected: the printer's own list, or the common
// sizes when printing to a file or when the printer names none.
void PdfPrintDialog::fillPapers() {
    m_papers.clear();
    QPageSize preferred;
    // The printer's own sizes are used only when printing to an existing printer; invalid sizes
    // are skipped.
    if (!cbPrintToFile->isChecked() && cbPrinter->count() > 0) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(cbPrinter->currentText());
        for (const QPageSize& size : info.supportedPageSizes())
            if (size.isValid()) m_papers.push_back(size);
        preferred = info.defaultPageSize();
    }
    if (m_papers.empty())
        for (QPageSize::PageSizeId id : {QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::B5,
                                         QPageSize::Letter, QPageSize::Legal})
            m_papers.emplace_back(id);
    // A4 is used when the device names no valid default.
    if (!preferred.isValid()) preferred = QPageSize(QPageSize::A4);
    // First looks for a paper whose key matches. If none does (selected is still 0 and the first
    // key differs), a second pass accepts an equivalent size, for example the same dimensions
    // under another key. If neither pass finds one, the first paper is selected.
    int selected = 0;
    for (size_t i = 0; i < m_papers.size(); ++i)
        if (m_papers[i].key() == preferred.key()) {
            selected = int(i);
            break;
        }
    if (selected == 0 && m_papers[0].key() != preferred.key())
        for (size_t i = 0; i < m_papers.size(); ++i)
            if (m_papers[i].isEquivalentTo(preferred)) {
                selected = int(i);
                break;
            }
    // Blocked so the refill does not run layoutChanged for each item; the callers run it
    // afterwards.
    const QSignalBlocker block(cbPaper);
    cbPaper->clear();
    for (const QPageSize& size : m_papers)
        cbPaper->addItem(size.name());
    cbPaper->setCurrentIndex(selected);
}

void PdfPrintDialog::pageChoiceChanged() {
    // Current page picks just that page; all pages is an empty list, which choice() expands.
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
    // The parse error is shown as the field's tooltip.
    m_pageRangesValid = parsePageRangesText(edPageRanges->text(), m_document->pageCount(), pages, error);
    edPageRanges->setToolTip(error);
    // A text that does not parse keeps the previous pages.
    if (m_pageRangesValid) setPages(std::move(pages));
}

void PdfPrintDialog::setPages(std::vector<int> pages) {
    // An unchanged page list does not rebuild the preview.
    if (pages == m_pages) return;
    m_pages = std::move(pages);
    layoutChanged();
}

void PdfPrintDialog::layoutChanged() {
    // Does nothing until the preview has been created.
    if (!preview) return;
    const PrintChoice job = choice();
    preview->setJob(job.pages, job.layout);
}

PrintChoice PdfPrintDialog::choice() const {
    PrintChoice job;
    job.toFile = cbPrintToFile->isChecked();
    job.fileName = edFileName->text();
    // The printer name stays empty when printing to a file.
    if (!job.toFile) job.printer = cbPrinter->currentText();
    job.copies = seCopies->value();
    job.collate = cbCollate->isChecked();
    job.asImage = cbPrintAsImage->isChecked();
    // Picks the highest listed resolution up to 600, e.g. {300, 600, 1200} gives 600; if none is
    // at least 72, imageDpi keeps its default.
    if (!job.toFile && !job.printer.isEmpty()) {
        // The printer's own resolution: the highest it names up to our limit.
        const QList<int> resolutions = QPrinterInfo::printerInfo(job.printer).supportedResolutions();
        int best = 0;
        for (int dpi : resolutions)
            if (dpi <= kMaxImageDpi) best = std::max(best, dpi);
        if (best >= 72) job.imageDpi = best;
    }
    job.layout = layout();
    job.paperKey = paper().key();
    job.pages = m_pages;
    // An empty choice expands to every page index from 0 to pageCount − 1.
    if (job.pages.empty())
        for (int i = 0; i < m_document->pageCount(); ++i)
            job.pages.push_back(i);
    // The job title is the document's file name without its folder.
    job.title = QFileInfo(m_document->fileName()).fileName();
    return job;
}

int PdfPrintDialog::previewPageCount() const {
    // The count of sheets is taken from the preview.
    return preview->sheetCount();
}

bool PdfPrintDialog::print() {
    // Prints the current choice; it can throw when the temporary folder cannot be made or the
    // printing system refuses the job.
    return runPrintJob(*m_document, choice());
}

} // namespace viewer
