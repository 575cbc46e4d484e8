// The print dialog's preview: one sheet at a time, whole, with the page drawn as a bitmap where
// the job puts it. Only the sheet shown is drawn, so a job of thousands of pages previews as
// quickly as one of a single page; the buttons below and the mouse wheel turn the sheets.
#pragma once

#include "viewer/base/DocumentSource.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QToolButton;

namespace viewer {

class PrintPreviewSheet;

class PrintPreview : public QWidget {
    Q_OBJECT
public:
    PrintPreview(std::shared_ptr<DocumentSource> document, QWidget* parent = nullptr);

    // The job's pages (0-based) and layout; the sheet shown stays where it was when it still exists.
    void setJob(std::vector<int> pages, const PrintLayout& layout);
    // Draws the shown sheet again (after a change the preview cannot see).
    void updatePreview();
    int sheetCount() const { return int(m_pages.size()); }
    int currentSheet() const { return m_current; } // 0-based
    void setCurrentSheet(int sheet);
    // The page bitmaps drawn so far (each sheet shown once draws one).
    int pagesDrawn() const { return m_pagesDrawn; }

    QToolButton* btnPrevSheet = nullptr;
    QToolButton* btnNextSheet = nullptr;
    QLabel* lblSheet = nullptr;

private:
    friend class PrintPreviewSheet;
    void paintSheet(QWidget* canvas);
    void refreshControls();

    std::shared_ptr<DocumentSource> m_document;
    std::vector<int> m_pages;
    PrintLayout m_layout;
    int m_current = 0;
    PrintPreviewSheet* m_canvas = nullptr;
    // The last page bitmap and what it was drawn for.
    QImage m_image;
    int m_imagePage = -1, m_imageRotation = -1;
    double m_imageDpi = 0;
    int m_pagesDrawn = 0;
};

} // namespace viewer
