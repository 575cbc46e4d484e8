// Save and Save As in the viewer window over our engine: saving to the document's own file,
// saving a copy (suffix, producer, progress window gone afterwards), a failed save, and the real
// file dialog adding the default suffix before it asks whether to replace a file.
#include "GuiTestSupport.h"

#include "app/AboutWindow.h"
#include "app/ProgramInfo.h"
#include "app/ViewerWindow.h"
#include "pdf/base/crypto/PdfCertificate.h"
#include "pdf/base/crypto/PdfCrypto.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfDocumentSaver.h"
#include "pdf/model/PdfPage.h"
#include "pdf/model/PdfSignatures.h"
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/DesktopServices.h"
#include "viewer/pageview/PdfViewer.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace guitest;

namespace {

// A document of the objects 1, 2, ...; offsets filled in by hand.
QByteArray pdfOf(const QList<QByteArray>& bodies, const QByteArray& trailer) {
    // Starts with the 9-byte header line, so the first object's offset is 9 and its xref entry
    // reads "0000000009 00000 n ".
    QByteArray pdf = "%PDF-1.5\n";
    QList<int> offsets;
    for (int i = 0; i < bodies.size(); ++i) {
        // Records each object's byte offset before appending it; object numbers are list position
        // plus one.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    // Byte offset of the "xref" keyword, which startxref must point to.
    const int xref = pdf.size();
    // Each entry is 20 bytes: 10 offset digits, a space, 5 generation digits, a space, the type
    // letter and a space-newline. The count includes the free object 0, hence bodies plus one.
    pdf += "xref\n0 " + QByteArray::number(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (int o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    // /Size is also bodies plus one. The caller's trailer text, such as /Root, is placed after it.
    pdf += "trailer\n<< /Size " + QByteArray::number(bodies.size() + 1) + " " + trailer + " >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A two-page document with a title.
QByteArray twoPages() {
    // The two pages take the MediaBox from their parent. Object 5 is the info dictionary holding
    // the title that Save As must carry over.
    return pdfOf({"<< /Type /Catalog /Pages 2 0 R >>",
                  "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 200] >>",
                  "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>",
                  "<< /Title (Save test) >>"},
                 "/Root 1 0 R /Info 5 0 R");
}

struct SaveFixture : ::testing::Test {
    RecordingDesktop desktop;
    app::AboutWindow about;
    std::unique_ptr<app::ViewerWindow> window;
    QTemporaryDir dir;
    QString original;

    void SetUp() override {
        // The recording desktop answers the window's open and save file prompts from its
        // nextOpenFile and nextSaveFile fields.
        window = std::make_unique<app::ViewerWindow>(&desktop, &about);
        window->pdfViewer()->setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
        // The save options dialog has tests of its own; here it is answered with OK.
        window->setSaveOptionsRunner([](QWidget*, viewer::DocumentSource*) { return true; });
        window->resize(1132, 691);
        // Each test writes a fresh two-page file into its own temporary folder and opens it, so
        // changes never carry from one test to another.
        original = dir.filePath(QStringLiteral("manual.pdf"));
        QFile f(original);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(twoPages());
        f.close();
        window->pdfViewer()->loadFromFile(original);
        ASSERT_TRUE(window->pdfViewer()->isDocumentLoaded());
    }
    QAction* action(const char* name) { return window->findChild<QAction*>(QString::fromUtf8(name)); }
    // Reads a file back with the engine directly, independent of the window, to check what was
    // actually written.
    static std::unique_ptr<pdf::PdfDocument> open(const QString& path) {
        auto doc = std::make_unique<pdf::PdfDocument>();
        doc->loadFromFile(QFile::encodeName(path).toStdString());
        return doc;
    }
};

} // namespace

TEST_F(SaveFixture, SaveWritesTheTurnedPageToTheOwnFile) {
    // Save stays disabled until the document is modified; Save As is always available while a
    // document is open.
    EXPECT_FALSE(action("acSave")->isEnabled()); // nothing changed yet
    EXPECT_TRUE(action("acSaveAs")->isEnabled());
    window->pdfViewer()->document()->setPageRotation(1, 90);
    // The rotation is changed on the document directly, so updateControls is called to refresh the
    // actions' enabled state.
    window->updateControls();
    ASSERT_TRUE(action("acSave")->isEnabled());
    action("acSave")->trigger();
    // A successful save clears the modified state, which disables Save again.
    EXPECT_FALSE(action("acSave")->isEnabled());
    EXPECT_EQ(open(original)->page(1)->rotation(), 90);
    // A single file in the folder means the save left no temporary or side file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(SaveFixture, SaveAsAddsTheSuffixAndTheProducer) {
    // The name is given without a suffix; the expected file is copy.pdf.
    desktop.nextSaveFile = dir.filePath(QStringLiteral("copy"));
    action("acSaveAs")->trigger();
    const QString copy = dir.filePath(QStringLiteral("copy.pdf"));
    ASSERT_TRUE(QFile::exists(copy));
    auto doc = open(copy);
    EXPECT_EQ(doc->pageCount(), 2);
    // The program's own name and this build's version.
    EXPECT_EQ(doc->info()->getTextString("Producer"),
              "Calvarix Manual Reader " + app::programVersion().toStdString());
    // The version must have the form of three dot-separated numbers, so the Producer check above
    // cannot pass on an empty or malformed version.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(app::programVersion()).hasMatch())
        << app::programVersion().toStdString();
    EXPECT_EQ(doc->info()->getTextString("Title"), "Save test");
    EXPECT_TRUE(window->pdfViewer()->isEnabled());
    // The progress dialog used during the save must be gone once it finishes.
    EXPECT_EQ(window->findChild<QProgressDialog*>(), nullptr);

    // Cancelling the dialog writes nothing.
    desktop.nextSaveFile.clear();
    action("acSaveAs")->trigger();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(SaveFixture, AFailedSaveAsShowsTheErrorAndLeavesTheWindowUsable) {
    MessageBoxAnswerer answerer(QMessageBox::Ok);
    // The folder does not exist, so writing must fail, and the error text is expected to name it.
    desktop.nextSaveFile = dir.filePath(QStringLiteral("missing-folder/copy.pdf"));
    action("acSaveAs")->trigger();
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_TRUE(answerer.texts[0].contains(QStringLiteral("missing-folder")))
        << answerer.texts[0].toStdString();
    EXPECT_TRUE(window->pdfViewer()->isEnabled());
    // After the failure the window must stay usable: the viewer enabled, Save As available, and no
    // progress dialog left behind.
    EXPECT_TRUE(action("acSaveAs")->isEnabled());
    EXPECT_EQ(window->findChild<QProgressDialog*>(), nullptr);
}

TEST_F(SaveFixture, ClosingAModifiedDocumentAsksToSaveIt) {
    // The cases run in order and build on each other. Cancel keeps the file at 0. Yes writes 270.
    // No after a further change to 90 leaves the 270 from the Yes case in the file.
    struct Case {
        QMessageBox::StandardButton answer;
        bool stillOpen;
        int savedRotation; // page 1's angle in the file afterwards
    } cases[] = {
        {QMessageBox::Cancel, true, 0}, {QMessageBox::Yes, true, 270}, {QMessageBox::No, false, 270}};
    for (const auto& c : cases) {
        window->pdfViewer()->document()->setPageRotation(0, 270);
        // Only the No case turns the page a second time, to 90. Since 270 is what stays in the
        // file, the refused change was not written.
        if (c.answer == QMessageBox::No) window->pdfViewer()->document()->setPageRotation(0, 90);
        MessageBoxAnswerer answerer(c.answer);
        window->closeDocument();
        ASSERT_EQ(answerer.texts.size(), 1u);
        EXPECT_EQ(answerer.texts[0], QStringLiteral("文档“manual”已更改。是否在关闭前保存更改？"));
        // As the table states, both Cancel and Yes leave the document loaded; only No closes it.
        EXPECT_EQ(window->pdfViewer()->isDocumentLoaded(), c.stillOpen);
        EXPECT_EQ(open(original)->page(0)->rotation(), c.savedRotation);
    }
    // Unchanged documents close without a question.
    window->pdfViewer()->loadFromFile(original);
    MessageBoxAnswerer answerer(QMessageBox::Cancel);
    window->closeDocument();
    EXPECT_TRUE(answerer.texts.empty());
    EXPECT_FALSE(window->pdfViewer()->isDocumentLoaded());
}

// Annotations the file gives no appearance get the one the viewer draws for them in the saved copy;
// those with an appearance keep theirs.
TEST(SaveAnnotations, SaveAsStoresTheAppearancesTheViewerBuilt) {
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("notes.pdf"));
    QFile f(original);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Object 4 is a red Square with no appearance, object 5 is a Circle whose appearance is stream
    // 7, and object 6 is a Text note with no appearance. Their order in /Annots is the index used
    // below.
    f.write(pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R] >>",
                   "<< /Type /Annot /Subtype /Square /Rect [10 10 60 40] /C [1 0 0] >>",
                   "<< /Type /Annot /Subtype /Circle /Rect [100 10 120 30] /AP << /N 7 0 R >> >>",
                   "<< /Type /Annot /Subtype /Text /Rect [70 70 90 90] /Name /Key >>",
                   "<< /Length 23 >>\nstream\n0 1 0 rg 0 0 10 10 re f\nendstream"},
                  "/Root 1 0 R"));
    f.close();
    RecordingDesktop desktop;
    app::AboutWindow about;
    app::ViewerWindow window(&desktop, &about);
    window.pdfViewer()->setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
    window.setSaveOptionsRunner([](QWidget*, viewer::DocumentSource*) { return true; });
    window.pdfViewer()->loadFromFile(original);
    ASSERT_TRUE(window.pdfViewer()->isDocumentLoaded());
    desktop.nextSaveFile = dir.filePath(QStringLiteral("copy.pdf"));
    window.findChild<QAction*>(QStringLiteral("acSaveAs"))->trigger();

    // Returns the decoded normal-appearance stream of the annotation at that index on page 0, or
    // "(none)" when it has none.
    auto appearanceOf = [](pdf::PdfDocument& doc, size_t index) -> std::string {
        pdf::Ref<pdf::PdfArray> annots = doc.page(0)->annotations();
        pdf::Ref<pdf::PdfDictionary> ap = annots->getDictionary(index)->getDictionary("AP");
        pdf::Ref<pdf::PdfStream> normal = ap ? ap->getStream("N") : nullptr;
        return normal ? normal->decodedData() : "(none)";
    };
    pdf::PdfDocument copy;
    copy.loadFromFile(QFile::encodeName(desktop.nextSaveFile).toStdString());
    // The Square's Rect is 50 by 30 points. The generated stroke is red from /C, 1 unit wide, and
    // drawn as a 48 by 28 rectangle at 1,1.
    EXPECT_EQ(appearanceOf(copy, 0), " 1 0 0 RG 1 w 1 1 48 28 re S");
    // The Circle keeps exactly the stream it came with.
    EXPECT_EQ(appearanceOf(copy, 1), "0 1 0 rg 0 0 10 10 re f");
    // Only a fragment of the Text note's generated appearance is checked: a clip followed by a
    // white fill.
    EXPECT_NE(appearanceOf(copy, 2).find(" re W n 1 g"), std::string::npos) << appearanceOf(copy, 2);
    pdf::PdfDocument unchanged;
    unchanged.loadFromFile(QFile::encodeName(original).toStdString());
    // Save As writes only the copy; the original still has no appearance on the Square.
    EXPECT_EQ(appearanceOf(unchanged, 0), "(none)");
}

// Save of a signed form whose field the user filled: the value goes into a revision appended to
// the file, and the signature over the earlier revision stays valid.
TEST(SaveSigned, SaveOfAFilledSignedFormKeepsItsSignature) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("signed.pdf"));
    {
        QByteArray plain =
            pdfOf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 200] >>",
                   "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] >>",
                   "<< /FT /Tx /T (Name) /V (old) /DA (/Helv 10 Tf 0 g) /Type /Annot /Subtype /Widget "
                   "/Rect [20 20 200 40] /P 3 0 R >>"},
                  "/Root 1 0 R");
        pdf::PdfDocument doc;
        doc.loadFromMemory(plain.toStdString());
        pdf::PdfSaveOptions signing;
        signing.signature.enabled = true;
        // The certificate and key come from a PKCS#12 file among the test fixtures, opened with
        // its password.
        signing.signature.certificate = pdf::crypto::Certificate::fromPkcs12File(
            std::string(CALV_FIXTURE_DIR) + "/certificates/signer.pfx", "secret");
        signing.signature.reason = "R";
        signing.signature.location = "L";
        signing.signature.contactInfo = "C";
        pdf::saveDocument(doc, QFile::encodeName(path).toStdString(), signing);
    }
    RecordingDesktop desktop;
    app::AboutWindow about;
    app::ViewerWindow window(&desktop, &about);
    window.pdfViewer()->setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
    window.pdfViewer()->loadFromFile(path);
    ASSERT_TRUE(window.pdfViewer()->isDocumentLoaded());
    // Index 0 is the only field, "Name". Changing it marks the document modified, and
    // updateControls then enables Save.
    ASSERT_TRUE(window.pdfViewer()->document()->setFieldText(0, QStringLiteral("filled")));
    window.updateControls();
    MessageBoxAnswerer answerer(QMessageBox::Ok);
    window.findChild<QAction*>(QStringLiteral("acSave"))->trigger();
    // No message box may appear during the save; if one does, its text is printed.
    EXPECT_TRUE(answerer.texts.empty())
        << (answerer.texts.empty() ? std::string() : answerer.texts[0].toStdString());

    pdf::PdfDocument saved;
    saved.loadFromFile(QFile::encodeName(path).toStdString());
    auto fields = saved.catalog()->dictionary()->getDictionary("AcroForm")->getArray("Fields");
    EXPECT_EQ(fields->getDictionary(0)->getTextString("V"), "filled");
    auto signatures = pdf::embeddedSignatures(saved);
    ASSERT_EQ(signatures.size(), 1u);
    // The earlier revision's signature still verifies, and the later change is reported as the
    // filled field "Name".
    EXPECT_TRUE(signatures[0].verification.valid());
    EXPECT_TRUE(signatures[0].changedLater);
    EXPECT_EQ(signatures[0].laterChanges.fieldsFilled, std::vector<std::string>{"Name"});
}

TEST(SaveFileDialog, TheDefaultSuffixIsAddedBeforeTheOverwriteQuestion) {
    QTemporaryDir dir;
    QFile existing(dir.filePath(QStringLiteral("report.pdf")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    QString question;
    int step = 0;
    QTimer driver;
    // A timer drives the dialogs as they come up, with step as a small state machine. Step 0 fills
    // the file dialog, step 1 answers the overwrite question, and step 2 means both happened.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && step == 0) {
            step = 1;
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // The name is typed without a suffix; report.pdf exists already, so the question must
            // come only after the suffix is added.
            name->setText(QStringLiteral("report"));
            // Accept is queued, so this timer slot returns before the dialog runs it; the question
            // box that accept opens is then caught by a later tick.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && step == 1) {
            step = 2;
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        }
    });
    driver.start(10);
    // The real desktop services are used here, so an actual QFileDialog is shown.
    viewer::SystemDesktopServices desktop;
    const QString chosen =
        desktop.chooseSaveFileWithSuffix(nullptr, QStringLiteral("另存"), dir.path(),
                                         QStringLiteral("PDF 文档 (*.pdf)"), QStringLiteral("pdf"));
    // The question must have been asked, must name report.pdf, and the chosen file name must carry
    // the suffix.
    EXPECT_EQ(step, 2) << "no overwrite question was asked";
    EXPECT_TRUE(question.contains(QStringLiteral("report.pdf"))) << question.toStdString();
    EXPECT_EQ(QFileInfo(chosen).fileName(), QStringLiteral("report.pdf"));
}
