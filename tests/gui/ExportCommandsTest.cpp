// The viewer window's TIFF and PNG commands over the engine: options dialog, target, progress
// window with Cancel, the viewer's rotation, open-after through the desktop, refusals.
#include "GuiTestSupport.h"

#include "app/AboutWindow.h"
#include "app/ExportDialogs.h"
#include "app/ViewerWindow.h"
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/PdfViewer.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace guitest;

namespace {

// The sample manual that all but the last test need; each one skips when it is missing.
const QString kManual = QStringLiteral(CALV_SOURCE_DIR "/samples/manual/CalvarixV2025-用户手册.pdf");

struct ExportFixture : ::testing::Test {
    RecordingDesktop desktop;
    app::AboutWindow about;
    std::unique_ptr<app::ViewerWindow> window;
    QTemporaryDir dir;
    void SetUp() override {
        window = std::make_unique<app::ViewerWindow>(&desktop, &about);
        window->pdfViewer()->setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
        window->show();
    }
    // Answers the options dialog when it comes up: zoom, open-after, prefix (PNG), then OK or Cancel.
    void answerOptions(int zoom, bool openAfter, const QString& prefix = QString(), bool ok = true) {
        // Posted with a zero delay, so it runs once the modal dialog's event loop is spinning. A
        // failed ASSERT here leaves only this lambda.
        QTimer::singleShot(0, [=, this] {
            auto* dialog = qobject_cast<app::ExportToFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            // Records the check box's label, and for PNG the prefix, before changing anything, so
            // the tests can check which dialog came up and its default prefix.
            seen.push_back(dialog->cbOpenAfterExport->text());
            dialog->sePageZoom->setValue(zoom);
            dialog->cbOpenAfterExport->setChecked(openAfter);
            // Only the PNG dialog has a prefix field; the TIFF dialog is the plain
            // ExportToFileDialog.
            if (auto* png = qobject_cast<app::ExportToBitmapsDialog*>(dialog)) {
                seen.push_back(png->teFilePrefix->text());
                png->teFilePrefix->setText(prefix);
            }
            (ok ? dialog->btnOk : dialog->btnCancel)->click();
        });
    }
    std::vector<QString> seen;
};

// Page count and the first directory's size of a TIFF file.
int tiffPages(const QString& path, uint32_t& width, uint32_t& height) {
    // Opened for reading; an unreadable file gives 0 pages and leaves width and height untouched.
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!t) return 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    // The first directory counts as a page; each further one TIFFReadDirectory moves to adds one.
    int n = 1;
    while (TIFFReadDirectory(t))
        ++n;
    TIFFClose(t);
    return n;
}

} // namespace

TEST_F(ExportFixture, TiffInTheViewRotationThenOpened) {
    if (!QFile::exists(kManual)) GTEST_SKIP() << "sample manual missing";
    auto* tiff = window->findChild<QAction*>(QStringLiteral("barButtonExportToTIFF"));
    ASSERT_TRUE(tiff);
    // Disabled until a document is loaded.
    EXPECT_FALSE(tiff->isEnabled());
    window->pdfViewer()->loadFromFile(kManual);
    ASSERT_TRUE(tiff->isEnabled());
    window->pdfViewer()->setRotationAngle(viewer::RotationAngle::Plus90);
    // No extension typed: the default one is added.
    desktop.nextSaveFile = dir.filePath(QStringLiteral("manual"));
    answerOptions(10, true);
    // exportPages(false) writes a TIFF file and returns once export and open-after are done.
    window->exportPages(false);
    const QString written = dir.filePath(QStringLiteral("manual.tiff"));
    uint32_t w = 0, h = 0;
    EXPECT_EQ(tiffPages(written, w, h), window->pdfViewer()->pageCount());
    // The 90-degree turn swaps the page's sides, so the width comes from A4's long side.
    EXPECT_EQ(w, 112u); // A4 at 10 %, turned by 90 degrees
    EXPECT_EQ(h, 79u);
    ASSERT_EQ(desktop.openedUrls.size(), 1u);
    EXPECT_EQ(desktop.openedUrls[0], QUrl::fromLocalFile(written));
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("导出后打开文件")});
    EXPECT_TRUE(window->pdfViewer()->isEnabled());
    // Exactly one file: no temporary or partial file left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("manual.tiff")});
}

TEST_F(ExportFixture, PngNamesWithThePrefixAndTheFolderOpened) {
    if (!QFile::exists(kManual)) GTEST_SKIP() << "sample manual missing";
    window->pdfViewer()->loadFromFile(kManual);
    desktop.nextFolder = dir.filePath(QStringLiteral("pages"));
    answerOptions(10, true, QStringLiteral("p"));
    // exportPages(true) writes one PNG per page into the chosen folder.
    window->exportPages(true);
    const QStringList files = QDir(desktop.nextFolder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), window->pdfViewer()->pageCount());
    EXPECT_TRUE(files.contains(QStringLiteral("p0.png")));
    // Names are the prefix and a page index counted from 0 with no padding; p40 exists because the
    // manual has at least 41 pages.
    EXPECT_TRUE(files.contains(QStringLiteral("p40.png")));
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("导出后定位文件夹"), QStringLiteral("Image_")}));
    ASSERT_EQ(desktop.openedUrls.size(), 1u);
    EXPECT_EQ(desktop.openedUrls[0], QUrl::fromLocalFile(desktop.nextFolder));
}

TEST_F(ExportFixture, CancelInTheProgressWindowLeavesNoFile) {
    if (!QFile::exists(kManual)) GTEST_SKIP() << "sample manual missing";
    window->pdfViewer()->loadFromFile(kManual);
    desktop.nextSaveFile = dir.filePath(QStringLiteral("big.tiff"));
    // 500 % makes the export slow enough for the progress window to be caught.
    answerOptions(500, true);
    bool sawProgress = false;
    QTimer poll;
    // The timer fires inside exportPages' own event loop. At the first visible progress window it
    // checks the title and that the viewer is disabled, then presses Cancel once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* progress = window->findChild<app::ProgressWindow*>(QStringLiteral("TfrmProgress"));
        if (!progress || !progress->isVisible()) return;
        sawProgress =
            progress->windowTitle() == QStringLiteral("导出中...") && !window->pdfViewer()->isEnabled();
        progress->btnCancel->click();
        poll.stop();
    });
    poll.start(5);
    window->exportPages(false);
    EXPECT_TRUE(sawProgress);
    // Hidden files are counted too, so a cancelled partial file would be caught.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(desktop.openedUrls.empty()) << "a cancelled export opens nothing";
    EXPECT_TRUE(window->pdfViewer()->isEnabled());
}

TEST_F(ExportFixture, RefusedDocumentAndCancelledOptionsWriteNothing) {
    // A fixture whose permissions forbid extracting content.
    window->pdfViewer()->loadFromFile(QStringLiteral(CALV_FIXTURE_DIR "/encryption/r3-no-extract.pdf"));
    ASSERT_TRUE(window->pdfViewer()->isDocumentLoaded());
    desktop.nextSaveFile = dir.filePath(QStringLiteral("x.tiff"));
    // First the options dialog is cancelled; that must write nothing and show no message.
    answerOptions(100, false, QString(), false);
    window->exportPages(false);
    MessageBoxAnswerer answerer(QMessageBox::Ok);
    answerOptions(100, false);
    auto* tiff = window->findChild<QAction*>(QStringLiteral("barButtonExportToTIFF"));
    // The second attempt goes through the toolbar action; MessageBoxAnswerer presses OK and
    // records the refusal's text.
    tiff->trigger();
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_EQ(answerer.texts[0], QStringLiteral("The document does not allow its content to be extracted."));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
