// The print dialog: printer, copies and collation, which pages (all, current, ranges), print to
// file, placement and scaling, orientation, "打印为图像", and a preview that always draws bitmaps.
// OK runs the job: vectors through our renderer to the printing system or the file, or bitmaps
// at the printer's resolution through QPrinter when printing as image.
#pragma once

#include "viewer/base/DocumentSource.h"

#include <QDialog>

#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPrintPreviewWidget;
class QPrinter;
class QRadioButton;
class QSpinBox;

namespace viewer {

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
    // Runs the job as chosen; false when nothing was printed. Throws pdf::PdfException.
    bool print();

    // Controls, public so the window's behaviour can be driven directly.
    QComboBox* cbPrinter = nullptr;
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
    QPrintPreviewWidget* preview = nullptr;
    int previewPageCount() const { return m_previewSheets; }

signals:
    void printingResult(bool printed);

private:
    void printerChanged();
    void pageChoiceChanged();
    void applyPageRanges();
    void setPages(std::vector<int> pages);
    void layoutChanged();
    void paintSheets(QPrinter* printer, bool forPreview);
    QSizeF sheetSize() const;

    std::shared_ptr<DocumentSource> m_document;
    int m_currentPage = 0;
    int m_viewRotation = 0;
    std::vector<int> m_pages;
    bool m_pageRangesValid = true;
    int m_previewSheets = 0;
    std::unique_ptr<QPrinter> m_previewPrinter;
};

} // namespace viewer
