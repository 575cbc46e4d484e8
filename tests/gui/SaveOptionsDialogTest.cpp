// The save options dialog over the engine's document source: the permission lists and what each
// position stores under 40 and 128 bits, loading options back into the controls, the signature
// tab (certificate folder, certificate files with their password, the OK rules, refusals), the
// certificate viewer, and Save As writing what the dialog chose.
#include "GuiTestSupport.h"

#include "app/AboutWindow.h"
#include "app/SaveOptionsDialog.h"
#include "app/ViewerWindow.h"
#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfSignatures.h"
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/PdfViewer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace guitest;
using viewer::Permission;
using viewer::permissionBit;
using viewer::Permissions;

namespace {

QString fixture(const char* path) {
    return QString::fromUtf8(CALV_FIXTURE_DIR) + QLatin1Char('/') + QString::fromUtf8(path);
}

QByteArray onePage() {
    QByteArray pdf = "%PDF-1.4\n";
    QList<QByteArray> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 200] >>",
                                "<< /Type /Page /Parent 2 0 R >>"};
    QList<int> offsets;
    for (int i = 0; i < bodies.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const int xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (int o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 4 /Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
           "<00112233445566778899AABBCCDDEEFF>] "
           ">>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

Permissions bits(std::initializer_list<Permission> list) {
    Permissions out = 0;
    for (Permission p : list)
        out |= permissionBit(p);
    return out;
}

struct DialogFixture : ::testing::Test {
    QTemporaryDir dir;
    QTemporaryDir store;
    std::unique_ptr<viewer::DocumentSource> document;
    RecordingDesktop desktop;
    std::unique_ptr<app::SaveOptionsDialog> dialog;
    QString typedPassword = QStringLiteral("secret");
    int prompts = 0;

    void SetUp() override {
        qputenv("CALVARIX_CERTIFICATE_DIR", store.path().toUtf8());
        QFile f(dir.filePath(QStringLiteral("doc.pdf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(onePage());
        f.close();
        open(f.fileName());
    }
    void TearDown() override { qunsetenv("CALVARIX_CERTIFICATE_DIR"); }

    void open(const QString& path, const std::string& password = {}) {
        document = viewer::createEngineDocumentSource();
        document->load(path, [password](int attempt, std::string& out) {
            out = password;
            return attempt == 1;
        });
        makeDialog();
    }
    void makeDialog() {
        dialog = std::make_unique<app::SaveOptionsDialog>(document.get(), &desktop);
        dialog->setPasswordPrompt([this](QWidget*, QString& password) {
            ++prompts;
            password = typedPassword;
            return true;
        });
        dialog->loadOptions();
    }
    template <class T> T* child(const char* name) {
        T* w = dialog->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QStringList items(const char* name) {
        QStringList out;
        auto* box = child<QComboBox>(name);
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    void addToStore(const char* name) {
        ASSERT_TRUE(QFile::copy(fixture((std::string("certificates/") + name).c_str()),
                                store.filePath(QString::fromUtf8(name))));
    }
    void fillDetails() {
        child<QLineEdit>("teSignatureReason")->setText(QStringLiteral("审核"));
        child<QLineEdit>("teSignatureLocation")->setText(QStringLiteral("杭州"));
        child<QLineEdit>("teSignatureContactInfo")->setText(QStringLiteral("qa"));
    }
};

TEST_F(DialogFixture, DefaultOptionsOpenAsThePartSays) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save Options"));
    EXPECT_FALSE(child<QGroupBox>("gbSecuritySettings")->isChecked());
    EXPECT_EQ(child<QComboBox>("cbxMethod")->currentText(), QStringLiteral("RC4: 128 Bit"));
    EXPECT_EQ(child<QComboBox>("cbPrintingAllowed")->currentText(), QStringLiteral("High Resolution"));
    EXPECT_EQ(child<QComboBox>("cbChangesAllowed")->currentText(),
              QStringLiteral("Any Except Extract Pages"));
    EXPECT_TRUE(child<QCheckBox>("cbEnableTextAccess40")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("cbEnableTextAccess128")->isChecked());
    EXPECT_FALSE(child<QGroupBox>("lgSignatureSettings")->isChecked());
    EXPECT_TRUE(child<QPushButton>("btnOk")->isEnabled());
    // An empty certificate folder: no rows, nothing to view.
    EXPECT_EQ(child<QTreeWidget>("lvSystemStorage")->topLevelItemCount(), 0);
    EXPECT_TRUE(child<QRadioButton>("lrbSignatureUseCertificateFromSystemStore")->isChecked());
    EXPECT_FALSE(child<QPushButton>("btnSignatureViewCertificate")->isEnabled());
}

TEST_F(DialogFixture, PermissionListsFollowTheMethod) {
    struct {
        int method;
        QStringList printing, changes;
        QString copyCaption;
        bool screenReaderVisible;
    } cases[] = {
        {0,
         {"None", "High Resolution"},
         {"None", "Comment, Fill in Form Fields, and Sign Existing Signature Fields",
          "Set the Page Layout, Fill in Form Fields, and Sign Existing Signature Fields",
          "Any Except Extract Pages"},
         "Allow Copy Operations with Text, Images, and Other Content, and Access for the Visually Impaired",
         false},
        {1,
         {"None", "Low Resolution", "High Resolution"},
         {"None", "Insert, Delete, and Rotate Pages",
          "Fill in Form Fields and Sign Existing Signature Fields",
          "Comment, Fill in Form Fields, and Sign Existing Signature Fields", "Any Except Extract Pages"},
         "Allow Copy Operations with Text, Images, and Other Content",
         true},
    };
    dialog->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        child<QComboBox>("cbxMethod")->setCurrentIndex(c.method);
        EXPECT_EQ(items("cbPrintingAllowed"), c.printing);
        EXPECT_EQ(items("cbChangesAllowed"), c.changes);
        EXPECT_EQ(child<QCheckBox>("cbEnableTextAccess40")->text(), c.copyCaption);
        EXPECT_EQ(child<QCheckBox>("cbEnableTextAccess128")->isVisible(), c.screenReaderVisible);
    }
}

// What OK stores for every position of the two lists under both methods.
TEST_F(DialogFixture, EachPositionStoresItsPermissions) {
    using P = Permission;
    struct {
        int method, printing, changes;
        Permissions expected;
    } cases[] = {
        {0, 0, 0, 0},
        {0, 1, 0, bits({P::Print})}, // "High Resolution" under 40 bits is printing alone
        {0, 0, 1, bits({P::AddOrModifyTextAnnotations, P::FillFields})},
        {0, 0, 2, bits({P::EditContent, P::AssembleDocument})},
        {0, 0, 3, bits({P::EditContent, P::AddOrModifyTextAnnotations, P::FillFields, P::AssembleDocument})},
        {1, 0, 0, 0},
        {1, 1, 0, bits({P::Print})},
        {1, 2, 0, bits({P::Print, P::PrintHighResolution})},
        {1, 0, 1, bits({P::AssembleDocument})},
        {1, 0, 2, bits({P::FillFields})},
        {1, 0, 3, bits({P::AddOrModifyTextAnnotations, P::FillFields})},
        {1, 0, 4, bits({P::EditContent, P::AddOrModifyTextAnnotations, P::FillFields})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << "/" << c.printing << "/" << c.changes);
        makeDialog();
        child<QGroupBox>("gbSecuritySettings")->setChecked(true);
        child<QComboBox>("cbxMethod")->setCurrentIndex(c.method);
        child<QComboBox>("cbPrintingAllowed")->setCurrentIndex(c.printing);
        child<QComboBox>("cbChangesAllowed")->setCurrentIndex(c.changes);
        child<QCheckBox>("cbEnableTextAccess40")->setChecked(false);
        child<QCheckBox>("cbEnableTextAccess128")->setChecked(false);
        child<QLineEdit>("edOwnerPassword")->setText(QStringLiteral("owner"));
        ASSERT_TRUE(dialog->storeOptions());
        const viewer::SecurityOptions stored = document->securityOptions();
        EXPECT_TRUE(stored.enabled);
        EXPECT_EQ(int(stored.algorithm), c.method);
        EXPECT_EQ(stored.permissions, c.expected);
        EXPECT_EQ(stored.ownerPassword, QStringLiteral("owner"));
    }
    // Copying brings screen-reader access with it.
    makeDialog();
    child<QCheckBox>("cbEnableTextAccess128")->setChecked(false);
    child<QCheckBox>("cbEnableTextAccess40")->setChecked(false);
    child<QCheckBox>("cbEnableTextAccess40")->click();
    EXPECT_TRUE(child<QCheckBox>("cbEnableTextAccess128")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("cbEnableTextAccess128")->isEnabled());
    child<QGroupBox>("gbSecuritySettings")->setChecked(true);
    ASSERT_TRUE(dialog->storeOptions());
    EXPECT_EQ(document->securityOptions().permissions & bits({P::CopyContent, P::ExtractContent}),
              bits({P::CopyContent, P::ExtractContent}));
}

TEST_F(DialogFixture, SwitchingMethodsKeepsPositionsAndLoadingPicksTheHighestContainedRow) {
    child<QComboBox>("cbChangesAllowed")->setCurrentIndex(1);
    child<QComboBox>("cbxMethod")->setCurrentIndex(0);
    EXPECT_EQ(child<QComboBox>("cbChangesAllowed")->currentText(),
              QStringLiteral("Comment, Fill in Form Fields, and Sign Existing Signature Fields"));
    child<QComboBox>("cbxMethod")->setCurrentIndex(1);
    child<QComboBox>("cbChangesAllowed")->setCurrentIndex(4);
    child<QComboBox>("cbPrintingAllowed")->setCurrentIndex(2);
    child<QComboBox>("cbxMethod")->setCurrentIndex(0);
    EXPECT_EQ(child<QComboBox>("cbChangesAllowed")->currentIndex(), 3);
    EXPECT_EQ(child<QComboBox>("cbChangesAllowed")->currentText(),
              QStringLiteral("Any Except Extract Pages"));
    EXPECT_EQ(child<QComboBox>("cbPrintingAllowed")->currentText(), QStringLiteral("High Resolution"));

    using P = Permission;
    struct {
        viewer::EncryptionAlgorithm algorithm;
        Permissions permissions;
        QString method, printing, changes;
        bool copy, screenReader;
    } cases[] = {
        // Annotations and assembly but no form filling: no row matches exactly; assembly alone fits.
        {viewer::EncryptionAlgorithm::RC4_128Bit,
         bits({P::AddOrModifyTextAnnotations, P::AssembleDocument, P::Print}), "RC4: 128 Bit",
         "Low Resolution", "Insert, Delete, and Rotate Pages", false, false},
        {viewer::EncryptionAlgorithm::RC4_40Bit,
         bits({P::EditContent, P::FillFields, P::AddOrModifyTextAnnotations, P::CopyContent}), "RC4: 40 Bit",
         "None", "Comment, Fill in Form Fields, and Sign Existing Signature Fields", true, false},
        {viewer::EncryptionAlgorithm::AES, bits({P::PrintHighResolution, P::ExtractContent}), "RC4: 128 Bit",
         "High Resolution", "None", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changes.toStdString());
        viewer::SecurityOptions options;
        options.enabled = true;
        options.algorithm = c.algorithm;
        options.permissions = c.permissions;
        document->setSecurityOptions(options);
        makeDialog();
        EXPECT_EQ(child<QComboBox>("cbxMethod")->currentText(), c.method);
        EXPECT_EQ(child<QComboBox>("cbPrintingAllowed")->currentText(), c.printing);
        EXPECT_EQ(child<QComboBox>("cbChangesAllowed")->currentText(), c.changes);
        EXPECT_EQ(child<QCheckBox>("cbEnableTextAccess40")->isChecked(), c.copy);
        EXPECT_EQ(child<QCheckBox>("cbEnableTextAccess128")->isChecked(), c.screenReader);
    }
    // Unchanged AES settings stay AES after OK (the list can only show the RC4 methods).
    ASSERT_TRUE(dialog->storeOptions());
    EXPECT_EQ(document->securityOptions().algorithm, viewer::EncryptionAlgorithm::AES);
}

TEST_F(DialogFixture, CancelLeavesTheOptionsAsTheyWere) {
    viewer::SecurityOptions before = document->securityOptions();
    QTimer::singleShot(0, [this] {
        child<QGroupBox>("gbSecuritySettings")->setChecked(true);
        child<QLineEdit>("edUserPassword")->setText(QStringLiteral("u"));
        child<QGroupBox>("lgSignatureSettings")->setChecked(true);
        fillDetails();
        child<QPushButton>("btnCancel")->click();
    });
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
    EXPECT_TRUE(document->securityOptions() == before);
    EXPECT_FALSE(document->signatureOptions().enabled);
    EXPECT_TRUE(document->signatureOptions().reason.isEmpty());
}

TEST_F(DialogFixture, CertificateFolderListsTheCertificatesThatCanSign) {
    addToStore("store-signer.pfx");
    addToStore("store-cert-sign-only.pfx");
    addToStore("signer.pfx"); // needs a password: not listed
    makeDialog();
    auto* list = child<QTreeWidget>("lvSystemStorage");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Issuer"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Expiration Date"));
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Calvarix 测试签名"));
    EXPECT_EQ(
        list->topLevelItem(0)->text(1),
        QLocale::system().toString(QDateTime::fromSecsSinceEpoch(2428146359, Qt::UTC).toLocalTime().date(),
                                   QLocale::ShortFormat));
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    EXPECT_EQ(child<QLineEdit>("peSytemStorage")->text(), QStringLiteral("Calvarix 测试签名"));
    // The group's check box enables everything in it.
    EXPECT_FALSE(child<QPushButton>("btnSignatureViewCertificate")->isEnabled());
    child<QGroupBox>("lgSignatureSettings")->setChecked(true);
    EXPECT_TRUE(child<QPushButton>("btnSignatureViewCertificate")->isEnabled());

    // OK waits for the details once signing is on.
    EXPECT_FALSE(child<QPushButton>("btnOk")->isEnabled());
    child<QLineEdit>("teSignatureReason")->setText(QStringLiteral("r"));
    child<QLineEdit>("teSignatureLocation")->setText(QStringLiteral("l"));
    EXPECT_FALSE(child<QPushButton>("btnOk")->isEnabled());
    child<QLineEdit>("teSignatureContactInfo")->setText(QStringLiteral("c"));
    EXPECT_TRUE(child<QPushButton>("btnOk")->isEnabled());
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const viewer::SignatureOptions stored = document->signatureOptions();
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(stored.certificate.subject, QStringLiteral("Calvarix 测试签名"));
    EXPECT_EQ(stored.reason, QStringLiteral("r"));

    // The next dialog shows the stored choice again.
    makeDialog();
    EXPECT_TRUE(child<QGroupBox>("lgSignatureSettings")->isChecked());
    EXPECT_EQ(child<QLineEdit>("peSytemStorage")->text(), QStringLiteral("Calvarix 测试签名"));
    EXPECT_EQ(child<QLineEdit>("teSignatureContactInfo")->text(), QStringLiteral("c"));
}

TEST_F(DialogFixture, CertificateFilesAskForTheirPasswordAndRefusalsChangeNothing) {
    MessageBoxAnswerer answerer(QMessageBox::Ok);
    child<QGroupBox>("lgSignatureSettings")->setChecked(true);
    child<QRadioButton>("lrbSignatureUseCertificateFromFile")->setChecked(true);
    fillDetails();
    EXPECT_FALSE(child<QPushButton>("btnOk")->isEnabled());

    struct {
        QString file, password;
        QString warning; // empty: loads
    } cases[] = {
        {QStringLiteral("/no/such/file.pfx"), QStringLiteral("secret"),
         QStringLiteral("无效文件名\"/no/such/file.pfx\"")},
        {QStringLiteral("a|b.pfx"), QStringLiteral("secret"), QStringLiteral("无效文件名\"a|b.pfx\"")},
        {fixture("certificates/signer.pfx"), QStringLiteral("wrong"), QStringLiteral("密码不正确.")},
        {fixture("certificates/signer.pfx"), QStringLiteral("secret"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        answerer.texts.clear();
        typedPassword = c.password;
        dialog->loadCertificateFile(c.file);
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(answerer.texts.empty());
        } else {
            ASSERT_EQ(answerer.texts.size(), 1u);
            EXPECT_EQ(answerer.texts[0], c.warning);
        }
    }
    EXPECT_EQ(child<QLineEdit>("teSignatureCertificateFileName")->text(), fixture("certificates/signer.pfx"));
    EXPECT_TRUE(child<QPushButton>("btnOk")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("btnSignatureViewCertificate")->isEnabled());

    // A certificate whose key may not sign is refused at OK; nothing is stored, the dialog stays.
    answerer.texts.clear();
    typedPassword = QStringLiteral("secret");
    dialog->loadCertificateFile(fixture("certificates/cert-sign-only.pfx"));
    child<QGroupBox>("gbSecuritySettings")->setChecked(true);
    dialog->accept();
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_EQ(answerer.texts[0], QStringLiteral("The certificate cannot be used for the digital signature"));
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(document->signatureOptions().enabled);
    EXPECT_FALSE(document->securityOptions().enabled);

    // The engine's source refuses it too and keeps what it had.
    viewer::SignatureOptions bad;
    bad.enabled = true;
    bad.certificate = document->loadCertificate(fixture("certificates/no-key.pfx"), QStringLiteral("secret"));
    EXPECT_THROW(document->setSignatureOptions(bad), viewer::CertificateError);
    EXPECT_FALSE(document->signatureOptions().enabled);
}

TEST_F(DialogFixture, TheViewerShowsTheCertificatesFields) {
    auto expired = document->loadCertificate(fixture("certificates/expired.pfx"), QStringLiteral("secret"));
    app::CertificateViewer viewer(expired);
    QStringList lines;
    for (const auto& [name, value] : viewer.fields())
        lines << name + QStringLiteral(": ") + value;
    EXPECT_EQ(lines,
              QStringList({"Issued to: Calvarix Expired Signer", "Issued by: Calvarix Certificates",
                           "Serial number: 1000", "Valid from: 2020-01-01T00:00:00Z",
                           "Valid to: 2021-01-01T00:00:00Z (expired)", "Version: V3",
                           "Public key algorithm: 1.2.840.113549.1.1.1",
                           "Signature algorithm: 1.2.840.113549.1.1.11", "Key usage: Digital Signature",
                           "Private key: present", "File: " + fixture("certificates/expired.pfx")}));
}

// Opened with the user password only, the document keeps its security: the group is disabled,
// and the engine refuses a change that reaches it anyway.
TEST_F(DialogFixture, UserPasswordDocumentsCannotChangeTheirSecurity) {
    open(fixture("encryption/r3-user.pdf"), "user");
    EXPECT_FALSE(document->canChangeSecurity());
    EXPECT_FALSE(child<QGroupBox>("gbSecuritySettings")->isEnabled());
    EXPECT_TRUE(child<QGroupBox>("gbSecuritySettings")->isChecked());
    viewer::SecurityOptions changed = document->securityOptions();
    changed.enabled = false;
    document->setSecurityOptions(changed);
    try {
        document->save(dir.filePath(QStringLiteral("copy.pdf")), QString(), {});
        ADD_FAILURE() << "the security changed without the owner password";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "更改或删除文档的安全设置需要所有者密码.");
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("copy.pdf"))));

    open(fixture("encryption/r3-user.pdf"), "owner");
    EXPECT_TRUE(child<QGroupBox>("gbSecuritySettings")->isEnabled());
}

// Save As in the window: the dialog first, then the file; the file is encrypted and signed as chosen.
TEST(SaveAsWithOptions, WritesTheChosenSecurityAndSignature) {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("manual.pdf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(onePage());
    f.close();
    RecordingDesktop desktop;
    app::AboutWindow about;
    app::ViewerWindow window(&desktop, &about);
    window.pdfViewer()->setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
    window.pdfViewer()->loadFromFile(f.fileName());
    ASSERT_TRUE(window.pdfViewer()->isDocumentLoaded());
    window.setSaveOptionsRunner([](QWidget* parent, viewer::DocumentSource* document) {
        app::SaveOptionsDialog dialog(document, nullptr, parent);
        dialog.setPasswordPrompt([](QWidget*, QString& password) {
            password = QStringLiteral("secret");
            return true;
        });
        dialog.loadOptions();
        QTimer::singleShot(0, &dialog, [&dialog] {
            dialog.findChild<QGroupBox*>(QStringLiteral("gbSecuritySettings"))->setChecked(true);
            dialog.findChild<QComboBox*>(QStringLiteral("cbxMethod"))->setCurrentIndex(0);
            dialog.findChild<QComboBox*>(QStringLiteral("cbPrintingAllowed"))->setCurrentIndex(0);
            dialog.findChild<QLineEdit*>(QStringLiteral("edOwnerPassword"))->setText(QStringLiteral("boss"));
            dialog.findChild<QGroupBox*>(QStringLiteral("lgSignatureSettings"))->setChecked(true);
            dialog.findChild<QRadioButton*>(QStringLiteral("lrbSignatureUseCertificateFromFile"))
                ->setChecked(true);
            dialog.loadCertificateFile(fixture("certificates/signer.pfx"));
            dialog.findChild<QLineEdit*>(QStringLiteral("teSignatureReason"))
                ->setText(QStringLiteral("发布"));
            dialog.findChild<QLineEdit*>(QStringLiteral("teSignatureLocation"))
                ->setText(QStringLiteral("杭州"));
            dialog.findChild<QLineEdit*>(QStringLiteral("teSignatureContactInfo"))
                ->setText(QStringLiteral("qa"));
            dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
        return dialog.exec() == QDialog::Accepted;
    });
    desktop.nextSaveFile = dir.filePath(QStringLiteral("signed"));
    window.findChild<QAction*>(QStringLiteral("acSaveAs"))->trigger();

    const QString saved = dir.filePath(QStringLiteral("signed.pdf"));
    ASSERT_TRUE(QFile::exists(saved));
    pdf::PdfDocument doc;
    doc.loadFromFile(QFile::encodeName(saved).toStdString());
    ASSERT_NE(doc.securityHandler(), nullptr);
    EXPECT_EQ(doc.securityHandler()->algorithmType(), pdf::PdfEncryptionAlgorithmType::RC40Bit);
    EXPECT_FALSE(doc.securityHandler()->isOwner());
    EXPECT_FALSE(doc.securityHandler()->allowPrinting());
    auto signatures = pdf::embeddedSignatures(doc);
    ASSERT_EQ(signatures.size(), 1u);
    EXPECT_TRUE(signatures[0].verification.valid());
    EXPECT_EQ(signatures[0].reason, "发布");
}

} // namespace
