// The print dialog over the engine: page choice and page-ranges text, the preview's sheets,
// print to file as vectors and as image.
#include "GuiTestSupport.h"

#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/printing/PrintDialog.h"
#include "viewer/printing/PrintPreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QString kManual = QStringLiteral(CALV_SOURCE_DIR "/samples/manual/CalvarixV2025-用户手册.pdf");

std::shared_ptr<viewer::DocumentSource> manual() {
    std::shared_ptr<viewer::DocumentSource> doc = viewer::createEngineDocumentSource();
    doc->load(kManual, {});
    return doc;
}

} // namespace

// The constructor's arguments are the document, the current page index (6), an angle (0) and the
// chosen page numbers counted from 1. The list {3, 4, 5, 9, 4} shows as "3-5,9,4", with the run
// merged and the repeated 4 kept in the text. pagesToPrint turns it into indexes counted from 0,
// with the repeat dropped: {2, 3, 4, 8}.
TEST(PrintDialog, PageChoiceRebuildsThePreview) {
    if (!QFile::exists(kManual)) GTEST_SKIP() << "sample manual missing";
    auto doc = manual();
    viewer::PdfPrintDialog dialog(doc, 6, 0, {3, 4, 5, 9, 4});
    EXPECT_TRUE(dialog.rbtnPageRanges->isChecked());
    EXPECT_EQ(dialog.edPageRanges->text(), QStringLiteral("3-5,9,4"));
    EXPECT_EQ(dialog.pagesToPrint(), (std::vector<int>{2, 3, 4, 8}));
    // previewPageCount is read only after an explicit updatePreview, so the count reflects the
    // page choice just made.
    dialog.preview->updatePreview();
    EXPECT_EQ(dialog.previewPageCount(), 4);

    // "Current page" yields the single index passed to the constructor, 6, so the preview shrinks
    // to one sheet.
    dialog.rbtnCurrentPage->setChecked(true);
    EXPECT_EQ(dialog.pagesToPrint(), std::vector<int>{6});
    dialog.preview->updatePreview();
    EXPECT_EQ(dialog.previewPageCount(), 1);
    dialog.rbtnAllPages->setChecked(true);
    dialog.preview->updatePreview();
    // "All pages" gives one preview sheet for every page of the document.
    EXPECT_EQ(dialog.previewPageCount(), doc->pageCount());

    // A text that does not parse keeps the pages chosen before.
    dialog.rbtnPageRanges->setChecked(true);
    // Each text is rejected for its own reason: a page 0, a range whose end comes before its
    // start, a range far past the last page, and an empty item between commas.
    for (const char* bad : {"0", "5-3", "1-2000000000", "1,,3"}) {
        dialog.edPageRanges->setText(QString::fromLatin1(bad));
        emit dialog.edPageRanges->editingFinished();
        EXPECT_FALSE(dialog.pageRangesValid()) << bad;
    }
    // Repeats and spaces are accepted. "2, 2, 1" gives indexes {1, 0}: the order of first
    // appearance is kept and the second 2 is dropped.
    dialog.edPageRanges->setText(QStringLiteral("2, 2, 1"));
    emit dialog.edPageRanges->editingFinished();
    EXPECT_TRUE(dialog.pageRangesValid());
    EXPECT_EQ(dialog.pagesToPrint(), (std::vector<int>{1, 0}));
}

TEST(PrintDialog, PrintToFileAsVectorsAndAsImage) {
    if (!QFile::exists(kManual)) GTEST_SKIP() << "sample manual missing";
    auto doc = manual();
    QTemporaryDir dir;
    // The same settings are printed twice, once as vectors and once as an image, into separate
    // files in one folder, so the two file sizes can be compared at the end.
    for (bool asImage : {false, true}) {
        // The view angle is 90 here, and the expected landscape sheets depend on it.
        viewer::PdfPrintDialog dialog(doc, 0, 90, {});
        dialog.cbPrintToFile->setChecked(true);
        const QString file =
            dir.filePath(asImage ? QStringLiteral("image.pdf") : QStringLiteral("vector.pdf"));
        dialog.edFileName->setText(file);
        dialog.rbtnPageRanges->setChecked(true);
        dialog.edPageRanges->setText(QStringLiteral("1-2"));
        emit dialog.edPageRanges->editingFinished();
        dialog.rbtnAdjustTo->setChecked(true);
        dialog.seScaleFactor->setValue(50);
        dialog.cbPrintAsImage->setChecked(asImage);
        // print() reports success. The output is then read back with the engine's own PdfDocument
        // rather than trusted.
        ASSERT_TRUE(dialog.print());

        // Two A4 sheets; the view was turned by 90 degrees, so automatic orientation gives landscape.
        pdf::PdfDocument printed;
        printed.loadFromFile(QFile::encodeName(file).toStdString());
        ASSERT_EQ(printed.pageCount(), 2) << asImage;
        for (int i = 0; i < 2; ++i) {
            auto box = printed.page(i)->mediaBox().normalized();
            // A4 is 595.28 by 841.89 points. Landscape swaps the two, so width 841.89 and height
            // 595.28, with 1.5 points of slack for rounding.
            EXPECT_NEAR(box.width(), 841.89, 1.5) << asImage;
            EXPECT_NEAR(box.height(), 595.28, 1.5) << asImage;
        }
    }
    // The rasterized copy embeds page images, so it must be larger than the vector copy of the
    // same two pages.
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("image.pdf"))).size(),
              QFileInfo(dir.filePath(QStringLiteral("vector.pdf"))).size());
}

TEST(PrintDialog, ThePaperChosenIsTheSheet) {
    if (!QFile::exists(kManual)) GTEST_SKIP() << "sample manual missing";
    auto doc = manual();
    QTemporaryDir dir;
    viewer::PdfPrintDialog dialog(doc, 0, 0, {2});
    dialog.cbPrintToFile->setChecked(true);
    // Printing to a file offers the common papers, A4 chosen.
    EXPECT_EQ(dialog.cbPaper->currentText().left(2), QStringLiteral("A4"));
    // MatchContains is used because the paper entries hold more than the bare name; the A4 check
    // above likewise compares only the first two characters.
    dialog.cbPaper->setCurrentIndex(dialog.cbPaper->findText(QStringLiteral("Letter"), Qt::MatchContains));
    const QString file = dir.filePath(QStringLiteral("letter.pdf"));
    dialog.edFileName->setText(file);
    ASSERT_TRUE(dialog.print());
    pdf::PdfDocument printed;
    printed.loadFromFile(QFile::encodeName(file).toStdString());
    // The constructor chose only page 2, so a single sheet is expected.
    ASSERT_EQ(printed.pageCount(), 1);
    auto box = printed.page(0)->mediaBox().normalized();
    // US Letter is 8.5 by 11 inches, which at 72 points per inch is 612 by 792, in portrait
    // because the angle is 0.
    EXPECT_NEAR(box.width(), 612, 0.5);
    EXPECT_NEAR(box.height(), 792, 0.5);
}

TEST(PrintDialog, ThePreviewDrawsOnlyTheSheetShown) {
    if (!QFile::exists(kManual)) GTEST_SKIP() << "sample manual missing";
    auto doc = manual();
    viewer::PdfPrintDialog dialog(doc, 0, 0, {});
    // An empty page list starts with every page in the preview.
    ASSERT_EQ(dialog.previewPageCount(), doc->pageCount());
    // grab() forces a paint. pagesDrawn accumulates across paints, so it goes from 1 to 2 after
    // the second sheet is painted, showing one page drawn per paint.
    dialog.preview->grab();
    EXPECT_EQ(dialog.preview->pagesDrawn(), 1);
    EXPECT_EQ(dialog.preview->lblSheet->text(), QStringLiteral("1 / %1").arg(doc->pageCount()));
    EXPECT_FALSE(dialog.preview->btnPrevSheet->isEnabled());
    dialog.preview->btnNextSheet->click();
    dialog.preview->grab();
    EXPECT_EQ(dialog.preview->pagesDrawn(), 2);
    EXPECT_EQ(dialog.preview->lblSheet->text(), QStringLiteral("2 / %1").arg(doc->pageCount()));
    // A new choice of pages keeps the sheet shown while it exists.
    dialog.rbtnPageRanges->setChecked(true);
    dialog.edPageRanges->setText(QStringLiteral("5-7"));
    emit dialog.edPageRanges->editingFinished();
    // "5-7" makes three sheets; sheet 2 still exists, so it stays shown.
    EXPECT_EQ(dialog.preview->lblSheet->text(), QStringLiteral("2 / 3"));
    dialog.rbtnCurrentPage->setChecked(true);
    // With only one sheet, sheet 2 no longer exists, so the view falls back to sheet 1 and "next"
    // turns off.
    EXPECT_EQ(dialog.preview->lblSheet->text(), QStringLiteral("1 / 1"));
    EXPECT_FALSE(dialog.preview->btnNextSheet->isEnabled());
}
