// The viewer window's print command over the engine: the print dialog, then the job on a worker
// thread with the progress window ("打印中...") and its Cancel.
#include "PrintTestSupport.h"

#include "pdf/model/PdfDocument.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace guitest;

namespace {

// Print to file, as image, the given page ranges.
std::function<void(viewer::PdfPrintDialog&)> toFileAsImage(const QString& file, const QString& ranges) {
    return [file, ranges](viewer::PdfPrintDialog& dialog) {
        dialog.cbPrintToFile->setChecked(true);
        dialog.edFileName->setText(file);
        dialog.rbtnPageRanges->setChecked(true);
        dialog.edPageRanges->setText(ranges);
        emit dialog.edPageRanges->editingFinished();
        dialog.cbPrintAsImage->setChecked(true);
    };
}

} // namespace

TEST_F(PrintWindowFixture, ProgressWindowWhileTheJobRuns) {
    if (!QFile::exists(kPrintManual)) GTEST_SKIP() << "sample manual missing";
    window->pdfViewer()->loadFromFile(kPrintManual);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("job.pdf"));
    answerPrintDialog(toFileAsImage(file, QStringLiteral("1-2")));
    ProgressWatch watch(*window, false);
    window->printPages({});
    EXPECT_EQ(watch.caption, QStringLiteral("打印中..."));
    EXPECT_EQ(watch.text, QStringLiteral("文档正在打印中，请稍后..."));
    EXPECT_TRUE(watch.viewerDisabled);
    EXPECT_TRUE(window->pdfViewer()->isEnabled());
    pdf::PdfDocument printed;
    printed.loadFromFile(QFile::encodeName(file).toStdString());
    EXPECT_EQ(printed.pageCount(), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("job.pdf")});
}

TEST_F(PrintWindowFixture, CancelInTheProgressWindowLeavesNoFile) {
    if (!QFile::exists(kPrintManual)) GTEST_SKIP() << "sample manual missing";
    window->pdfViewer()->loadFromFile(kPrintManual);
    QTemporaryDir dir;
    answerPrintDialog(toFileAsImage(dir.filePath(QStringLiteral("job.pdf")), QStringLiteral("1-41")));
    ProgressWatch watch(*window, true);
    window->printPages({}); // a cancel is no error: nothing thrown
    EXPECT_EQ(watch.caption, QStringLiteral("打印中..."));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(window->pdfViewer()->isEnabled());
}
