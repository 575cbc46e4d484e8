// The print dialog: printer and paper, copies and collation, which pages (all, current, ranges),
// print to file, placement and scaling, orientation, "打印为图像", and a preview that always draws
// bitmaps. The job it describes runs apart from the dialog (on any thread): vectors through our
// renderer to the printing system or the file, or, printing as image to a printer, bitmaps at the
// printer's resolution through QPrinter.
#pragma once

#include "viewer/base/DocumentSource.h"

#include <QDialog>
#include <QPageSize>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QRadioButton;
class QSpinBox;

namespace viewer {

class PrintPreview;

// Everything a print job needs, taken from the dialog when it closes with OK.
struct PrintChoice {
    QString printer; // a destination as QPrinterInfo names it; unused when printing to a file
    bool toFile = false;
    QString fileName; // the PDF written when printing to a file
    int copies = 1;
    bool collate = true;
    bool asImage = false;
    int imageDpi = 600; // printing as image to a printer: its resolution (at most 600)
    PrintLayout layout;
    QString paperKey;       // the paper's name for the printing system ("A4", "Letter", …)
    std::vector<int> pages; // 0-based, in order, each once
    QString title;          // the job's name
};

// Runs the job: progress (0 to 100) and the cancel check are called on the running thread, the
// check between pages. False when cancelled or when there was nothing to print; a cancelled job
// sends nothing and leaves no file. Throws pdf::PdfException / DocumentError with the message for
// the user.
bool runPrintJob(DocumentSource& document, const PrintChoice& choice,
                 const std::function<void(int percent)>& progress = {},
                 const std::function<bool()>& cancelled = {});

class PdfPrintDialog : public QDialog {
    Q_OBJECT
public:
    // currentPage is 0-based; viewRotation in degrees clockwise (0, 90, 180, 270); preselected
    // holds 1-based page numbers that become the page-ranges text (thumbnails, bookmarks).
    PdfPrintDialog(std::shared_ptr<DocumentSource> document, int currentPage, int viewRotation,
                   const std::vector<int>& preselected, QWidget* parent = nullptr);
    ~PdfPrintDialog() override;

    PrintLayout layout() const;
    // 0-based pages the job holds, in order, each once.
    const std::vector<int>& pagesToPrint() const { return m_pages; }
    bool pageRangesValid() const { return m_pageRangesValid; }
    // The job as chosen now.
    PrintChoice choice() const;
    // Runs that job here and now (runPrintJob without progress); false when nothing was printed.
    bool print();

    // Controls, public so the window's behaviour can be driven directly.
    QComboBox* cbPrinter = nullptr;
    QComboBox* cbPaper = nullptr; // the device's papers; a change of printer selects its default
    QCheckBox* cbPrintToFile = nullptr;
    QLineEdit* edFileName = nullptr;
    QSpinBox* seCopies = nullptr;
    QCheckBox* cbCollate = nullptr;
    QRadioButton *rbtnAllPages = nullptr, *rbtnCurrentPage = nullptr, *rbtnPageRanges = nullptr;
    QLineEdit* edPageRanges = nullptr;
    QGroupBox* gbxPlacementAndScaling = nullptr;
    QRadioButton *rbtnAdjustTo = nullptr, *rbtnFitToWidth = nullptr;
    QSpinBox* seScaleFactor = nullptr;
    QCheckBox *cbCenterHorz = nullptr, *cbCenterVert = nullptr;
    QGroupBox* gbxOrientation = nullptr;
    QRadioButton *rbtnAutoOrientation = nullptr, *rbtnPortrait = nullptr, *rbtnLandscape = nullptr;
    QCheckBox* cbPrintAsImage = nullptr;
    QGroupBox* gbxPreview = nullptr;
    PrintPreview* preview = nullptr;
    int previewPageCount() const;

signals:
    void printingResult(bool printed);

private:
    void printerChanged();
    void fillPapers();
    void pageChoiceChanged();
    void applyPageRanges();
    void setPages(std::vector<int> pages);
    void layoutChanged();
    QPageSize paper() const;

    std::shared_ptr<DocumentSource> m_document;
    int m_currentPage = 0;
    int m_viewRotation = 0;
    std::vector<int> m_pages;
    bool m_pageRangesValid = true;
    std::vector<QPageSize> m_papers; // cbPaper's entries
};

} // namespace viewer
