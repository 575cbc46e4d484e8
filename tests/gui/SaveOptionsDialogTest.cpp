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
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace guitest;
using viewer::Permission;
using viewer::permissionBit;
using viewer::Permissions;

namespace {

// Joins the compile-time fixture directory and a relative path with a slash, reading the relative
// part as UTF-8, so every fixture lookup resolves to an absolute path whatever the working
// directory is.
QString fixture(const char* path) {
    return QString::fromUtf8(CALV_FIXTURE_DIR) + QLatin1Char('/') + QString::fromUtf8(path);
}

// Builds a one-page PDF in memory: a catalog, a page tree holding one 300 by 200 page, and the
// page, followed by a cross-reference table whose offsets are measured while the objects are
// appended.
QByteArray onePage() {
    QByteArray pdf = "%PDF-1.4\n";
    QList<QByteArray> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 200] >>",
                                "<< /Type /Page /Parent 2 0 R >>"};
    // offsets[i] is the byte where object i+1 begins, so it must be taken before that object is
    // appended; the nine-byte header puts object 1 at offset 9.
    QList<int> offsets;
    for (int i = 0; i < bodies.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    // Taken before the table is written, because startxref must point at the "xref" keyword
    // itself.
    const int xref = pdf.size();
    // The table spans objects 0 to 3: the free head entry for object 0, then one in-use entry per
    // body, matching /Size 4 in the trailer.
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    // Each entry is a ten-digit zero-padded offset, generation 00000 and "n", ending in space and
    // newline, which gives the fixed twenty-byte entry the format requires.
    for (int o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    // The trailer carries a file identifier pair; the standard security handler mixes the first
    // identifier into its key, so encrypting saves have one to use.
    pdf += "trailer\n<< /Size 4 /Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
           "<00112233445566778899AABBCCDDEEFF>] "
           ">>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// ORs each listed permission's bit into a mask. An empty list gives 0, and listing a permission
// twice leaves the mask unchanged.
Permissions bits(std::initializer_list<Permission> list) {
    Permissions out = 0;
    for (Permission p : list)
        out |= permissionBit(p);
    return out;
}

// Each test gets a temporary directory holding doc.pdf, a second, empty temporary directory used
// as the certificate folder, the document loaded through the engine source, and a dialog over it
// whose password prompt is scripted.
struct DialogFixture : ::testing::Test {
    // Holds doc.pdf and any copies a test saves; it is removed when the fixture is destroyed.
    QTemporaryDir dir;
    QTemporaryDir store;
    std::unique_ptr<viewer::DocumentSource> document;
    RecordingDesktop desktop;
    std::unique_ptr<app::SaveOptionsDialog> dialog;
    // What the scripted prompt hands back; tests change it before loading a certificate file so
    // the next prompt answers with it.
    QString typedPassword = QStringLiteral("secret");
    int prompts = 0;

    void SetUp() override {
        // The variable must be set before open() builds the dialog, because a dialog lists the
        // folder's certificates when it is built.
        qputenv("CALVARIX_CERTIFICATE_DIR", store.path().toUtf8());
        QFile f(dir.filePath(QStringLiteral("doc.pdf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(onePage());
        f.close();
        open(f.fileName());
    }
    // Unset so tests outside this fixture do not see a folder that is deleted along with the
    // fixture.
    void TearDown() override { qunsetenv("CALVARIX_CERTIFICATE_DIR"); }

    // Replaces both the document and the dialog. The callback offers the given password on the
    // first attempt and returns false afterwards, so a wrong or empty password ends loading
    // instead of retrying forever.
    void open(const QString& path, const std::string& password = {}) {
        document = viewer::createEngineDocumentSource();
        document->load(path, [password](int attempt, std::string& out) {
            out = password;
            return attempt == 1;
        });
        makeDialog();
    }
    // Discards the previous dialog; tests rebuild it to see what loadOptions reads back from the
    // document. The prompt never cancels: it counts the call and answers with the current
    // typedPassword.
    void makeDialog() {
        dialog = std::make_unique<app::SaveOptionsDialog>(document.get(), &desktop);
        dialog->setPasswordPrompt([this](QWidget*, QString& password) {
            ++prompts;
            password = typedPassword;
            return true;
        });
        dialog->loadOptions();
    }
    // A missing widget records a non-fatal failure naming it, and null is returned to the caller.
    template <class T> T* child(const char* name) {
        T* w = dialog->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Item texts in list order, so comparisons also check the order of the rows.
    QStringList items(const char* name) {
        QStringList out;
        auto* box = child<QComboBox>(name);
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // Copies a fixture certificate into the folder under its own name; QFile::copy will not
    // overwrite, so each name can be added only once per test.
    void addToStore(const char* name) {
        ASSERT_TRUE(QFile::copy(fixture((std::string("certificates/") + name).c_str()),
                                store.filePath(QString::fromUtf8(name))));
    }
    // Reason, location and contact info must all be non-empty before OK enables while signing is
    // on.
    void fillDetails() {
        child<QLineEdit>("teSignatureReason")->setText(QStringLiteral("审核"));
        child<QLineEdit>("teSignatureLocation")->setText(QStringLiteral("杭州"));
        child<QLineEdit>("teSignatureContactInfo")->setText(QStringLiteral("qa"));
    }
};

// A plain unencrypted document opens with both security and signing off, AES-256 selected, the
// highest printing and change rows, both text-access boxes checked, and OK enabled because nothing
// is required yet.
TEST_F(DialogFixture, DefaultOptionsOpenWithAes256) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("保存选项"));
    EXPECT_FALSE(child<QGroupBox>("gbSecuritySettings")->isChecked());
    // New protection is AES-256; RC4 and AES-128 are offered beside it.
    EXPECT_EQ(items("cbxMethod"), QStringList({"RC4 40 位", "RC4 128 位", "AES 128 位", "AES 256 位"}));
    EXPECT_EQ(child<QComboBox>("cbxMethod")->currentText(), QStringLiteral("AES 256 位"));
    EXPECT_EQ(child<QComboBox>("cbPrintingAllowed")->currentText(), QStringLiteral("高分辨率"));
    EXPECT_EQ(child<QComboBox>("cbChangesAllowed")->currentText(), QStringLiteral("除提取页面外的所有更改"));
    EXPECT_TRUE(child<QCheckBox>("cbEnableTextAccess40")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("cbEnableTextAccess128")->isChecked());
    EXPECT_FALSE(child<QGroupBox>("lgSignatureSettings")->isChecked());
    EXPECT_TRUE(child<QPushButton>("btnOk")->isEnabled());
    // An empty certificate folder: no rows, nothing to view.
    EXPECT_EQ(child<QTreeWidget>("lvSystemStorage")->topLevelItemCount(), 0);
    // With no rows the system-store choice stays the default, and View stays disabled.
    EXPECT_TRUE(child<QRadioButton>("lrbSignatureUseCertificateFromSystemStore")->isChecked());
    EXPECT_FALSE(child<QPushButton>("btnSignatureViewCertificate")->isEnabled());
}

// Index 0 (40-bit RC4) has two printing rows, four change rows and a copy caption that includes
// screen-reader access, with the separate screen-reader box hidden; indices 1 to 3 share the
// five-row list and show that box.
TEST_F(DialogFixture, PermissionListsFollowTheMethod) {
    struct {
        int method;
        QStringList printing, changes;
        QString copyCaption;
        bool screenReaderVisible;
    } cases[] = {
        {0,
         {"不允许", "高分辨率"},
         {"不允许", "注释、填写表单域和签署现有的签名域", "设置页面布局、填写表单域和签署现有的签名域",
          "除提取页面外的所有更改"},
         "允许复制文本、图像和其他内容，并允许视障人士的读屏设备访问",
         false},
        {1,
         {"不允许", "低分辨率", "高分辨率"},
         {"不允许", "插入、删除和旋转页面", "填写表单域和签署现有的签名域",
          "注释、填写表单域和签署现有的签名域", "除提取页面外的所有更改"},
         "允许复制文本、图像和其他内容",
         true},
        // AES has the permissions of revision 3 and later, as 128-bit RC4 has.
        {2,
         {"不允许", "低分辨率", "高分辨率"},
         {"不允许", "插入、删除和旋转页面", "填写表单域和签署现有的签名域",
          "注释、填写表单域和签署现有的签名域", "除提取页面外的所有更改"},
         "允许复制文本、图像和其他内容",
         true},
        {3,
         {"不允许", "低分辨率", "高分辨率"},
         {"不允许", "插入、删除和旋转页面", "填写表单域和签署现有的签名域",
          "注释、填写表单域和签署现有的签名域", "除提取页面外的所有更改"},
         "允许复制文本、图像和其他内容",
         true},
    };
    // Shown first, because isVisible is false for every child of a hidden dialog, which would make
    // the visibility check meaningless.
    dialog->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Changing the method repopulates the other lists at once, so they can be read straight
        // after.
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
    // With both text boxes cleared, the stored mask holds only printing and change bits. For
    // example method 1, printing 2, changes 0 gives Print plus PrintHighResolution, while under 40
    // bits printing row 1 stores Print alone; the 40-bit layout row stores EditContent plus
    // AssembleDocument.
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
        {2, 2, 1, bits({P::Print, P::PrintHighResolution, P::AssembleDocument})},
        {3, 1, 4, bits({P::Print, P::EditContent, P::AddOrModifyTextAnnotations, P::FillFields})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << "/" << c.printing << "/" << c.changes);
        // A fresh dialog per case, because row positions carry over when the method is switched.
        makeDialog();
        // The method is set before the row indices because setting it repopulates the lists;
        // indices set first would be remapped.
        child<QGroupBox>("gbSecuritySettings")->setChecked(true);
        child<QComboBox>("cbxMethod")->setCurrentIndex(c.method);
        child<QComboBox>("cbPrintingAllowed")->setCurrentIndex(c.printing);
        child<QComboBox>("cbChangesAllowed")->setCurrentIndex(c.changes);
        // Both boxes off so neither copy nor extraction bits appear in the expected mask.
        child<QCheckBox>("cbEnableTextAccess40")->setChecked(false);
        child<QCheckBox>("cbEnableTextAccess128")->setChecked(false);
        child<QLineEdit>("edOwnerPassword")->setText(QStringLiteral("owner"));
        ASSERT_TRUE(dialog->storeOptions());
        const viewer::SecurityOptions stored = document->securityOptions();
        EXPECT_TRUE(stored.enabled);
        // The combo index and the algorithm enum's integer value line up: index 0 is 40-bit RC4
        // through index 3, AES-256.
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

// Under the default AES-256 lists, change row 1 becomes row 1 of the 40-bit list even though its
// text differs, the last row (4) maps to the last 40-bit row (3), and high-resolution printing at
// 2 maps to the 40-bit high row at 1.
TEST_F(DialogFixture, SwitchingMethodsKeepsPositionsAndLoadingPicksTheHighestContainedRow) {
    child<QComboBox>("cbChangesAllowed")->setCurrentIndex(1);
    child<QComboBox>("cbxMethod")->setCurrentIndex(0);
    EXPECT_EQ(child<QComboBox>("cbChangesAllowed")->currentText(),
              QStringLiteral("注释、填写表单域和签署现有的签名域"));
    child<QComboBox>("cbxMethod")->setCurrentIndex(1);
    child<QComboBox>("cbChangesAllowed")->setCurrentIndex(4);
    child<QComboBox>("cbPrintingAllowed")->setCurrentIndex(2);
    child<QComboBox>("cbxMethod")->setCurrentIndex(0);
    EXPECT_EQ(child<QComboBox>("cbChangesAllowed")->currentIndex(), 3);
    EXPECT_EQ(child<QComboBox>("cbChangesAllowed")->currentText(), QStringLiteral("除提取页面外的所有更改"));
    EXPECT_EQ(child<QComboBox>("cbPrintingAllowed")->currentText(), QStringLiteral("高分辨率"));

    using P = Permission;
    // Loading picks the highest change row whose permissions the mask contains. First case: the
    // all-changes row and the annotate row need FillFields, which is missing, and the form row
    // needs it too, so assembly alone (row 1) fits; Print without high resolution shows low. Under
    // 40 bits, EditContent, FillFields and annotations lack AssembleDocument for rows 3 and 2, so
    // row 1 is chosen.
    struct {
        viewer::EncryptionAlgorithm algorithm;
        Permissions permissions;
        QString method, printing, changes;
        bool copy, screenReader;
    } cases[] = {
        // Annotations and assembly but no form filling: no row matches exactly; assembly alone fits.
        {viewer::EncryptionAlgorithm::RC4_128Bit,
         bits({P::AddOrModifyTextAnnotations, P::AssembleDocument, P::Print}), "RC4 128 位", "低分辨率",
         "插入、删除和旋转页面", false, false},
        {viewer::EncryptionAlgorithm::RC4_40Bit,
         bits({P::EditContent, P::FillFields, P::AddOrModifyTextAnnotations, P::CopyContent}), "RC4 40 位",
         "不允许", "注释、填写表单域和签署现有的签名域", true, false},
        {viewer::EncryptionAlgorithm::AES_256, bits({P::PrintHighResolution, P::ExtractContent}),
         "AES 256 位", "高分辨率", "不允许", false, true},
        {viewer::EncryptionAlgorithm::AES_128, bits({P::Print, P::FillFields}), "AES 128 位", "低分辨率",
         "填写表单域和签署现有的签名域", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changes.toStdString());
        viewer::SecurityOptions options;
        options.enabled = true;
        options.algorithm = c.algorithm;
        options.permissions = c.permissions;
        // Options are written straight to the source, then a new dialog reads them back through
        // loadOptions.
        document->setSecurityOptions(options);
        makeDialog();
        EXPECT_EQ(child<QComboBox>("cbxMethod")->currentText(), c.method);
        EXPECT_EQ(child<QComboBox>("cbPrintingAllowed")->currentText(), c.printing);
        EXPECT_EQ(child<QComboBox>("cbChangesAllowed")->currentText(), c.changes);
        EXPECT_EQ(child<QCheckBox>("cbEnableTextAccess40")->isChecked(), c.copy);
        EXPECT_EQ(child<QCheckBox>("cbEnableTextAccess128")->isChecked(), c.screenReader);
    }
    // Each method is stored back as it is shown.
    ASSERT_TRUE(dialog->storeOptions());
    EXPECT_EQ(document->securityOptions().algorithm, viewer::EncryptionAlgorithm::AES_128);
}

// Edits stay in the widgets until OK stores them, so cancelling leaves the security and signature
// options as they were, including the typed user password and the signature details.
TEST_F(DialogFixture, CancelLeavesTheOptionsAsTheyWere) {
    viewer::SecurityOptions before = document->securityOptions();
    // exec() blocks, so the edits are queued to run once its event loop starts, ending with the
    // Cancel click that makes exec return.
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

// Of three certificates only one is listed: the password-protected file is skipped, and so is the
// certificate whose key usage does not allow signing.
TEST_F(DialogFixture, CertificateFolderListsTheCertificatesThatCanSign) {
    addToStore("store-signer.pfx");
    addToStore("store-cert-sign-only.pfx");
    addToStore("signer.pfx"); // needs a password: not listed
    makeDialog();
    auto* list = child<QTreeWidget>("lvSystemStorage");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("颁发者"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("截止日期"));
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Calvarix 测试签名"));
    // The expiry is shown as a local date in the system locale's short format, so the expected
    // text is built the same way and holds on any machine's zone and locale.
    EXPECT_EQ(
        list->topLevelItem(0)->text(1),
        QLocale::system().toString(QDateTime::fromSecsSinceEpoch(2428146359, Qt::UTC).toLocalTime().date(),
                                   QLocale::ShortFormat));
    // The first row is selected without user action and its subject copied into the line edit.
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
    // With all three details set, accept() stores the signature options and the dialog reports
    // Accepted.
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

// Loading a certificate file asks the scripted prompt for its password; a bad name, a missing file
// or a wrong password raises one message box and changes nothing. The answerer collects each box's
// text and answers OK.
TEST_F(DialogFixture, CertificateFilesAskForTheirPasswordAndRefusalsChangeNothing) {
    MessageBoxAnswerer answerer(QMessageBox::Ok);
    child<QGroupBox>("lgSignatureSettings")->setChecked(true);
    child<QRadioButton>("lrbSignatureUseCertificateFromFile")->setChecked(true);
    fillDetails();
    // The file choice is on but no file is loaded yet, so OK stays disabled even with the details
    // filled.
    EXPECT_FALSE(child<QPushButton>("btnOk")->isEnabled());

    // The successful load comes last, so the later checks show that the three refusals before it
    // left the file field untouched.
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
        // Set before the call, because the prompt reads typedPassword when the dialog asks.
        typedPassword = c.password;
        dialog->loadCertificateFile(c.file);
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(answerer.texts.empty());
        } else {
            ASSERT_EQ(answerer.texts.size(), 1u);
            EXPECT_EQ(answerer.texts[0], c.warning);
        }
    }
    // Only the successful load's path reaches the field; OK and View enable once a loaded
    // certificate is present.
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
    EXPECT_EQ(answerer.texts[0], QStringLiteral("该证书不能用于数字签名：证书的密钥用法不允许数字签名。"));
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(document->signatureOptions().enabled);
    EXPECT_FALSE(document->securityOptions().enabled);

    // The engine's source refuses it too and keeps what it had.
    viewer::SignatureOptions bad;
    bad.enabled = true;
    bad.certificate = document->loadCertificate(fixture("certificates/no-key.pfx"), QStringLiteral("secret"));
    // Returning normally from setSignatureOptions records a failure, since the certificate must be
    // refused.
    try {
        document->setSignatureOptions(bad);
        ADD_FAILURE() << "a certificate without its key was taken";
    } catch (const viewer::CertificateError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("该证书不能用于数字签名：证书中没有私钥。"));
    }
    EXPECT_FALSE(document->signatureOptions().enabled);
}

// fields() yields ordered name and value pairs; the expired certificate's end date is marked, and
// both algorithms appear by name.
TEST_F(DialogFixture, TheViewerShowsTheCertificatesFields) {
    auto expired = document->loadCertificate(fixture("certificates/expired.pfx"), QStringLiteral("secret"));
    // Built without being shown; its fields are available right away.
    app::CertificateViewer viewer(expired);
    QStringList lines;
    for (const auto& [name, value] : viewer.fields())
        lines << name + QStringLiteral(": ") + value;
    // Algorithms by name, not by object identifier.
    EXPECT_EQ(lines, QStringList(
                         {"颁发给: Calvarix Expired Signer", "颁发者: Calvarix Certificates", "序列号: 1000",
                          "有效期从: 2020-01-01 00:00:00 UTC", "有效期到: 2021-01-01 00:00:00 UTC (已过期)",
                          "版本: V3", "公钥算法: rsaEncryption", "签名算法: sha256WithRSAEncryption",
                          "密钥用法: 数字签名", "私钥: 有", "文件: " + fixture("certificates/expired.pfx")}));
}

// Opened with the user password only, the document keeps its security: the group is disabled,
// and the engine refuses a change that reaches it anyway.
TEST_F(DialogFixture, UserPasswordDocumentsCannotChangeTheirSecurity) {
    // The user password gives a document whose security cannot change: the group is disabled but
    // checked to show the encryption it has. setSecurityOptions takes the change without
    // complaint; the refusal comes at save, with the owner-password message.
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
    // The refused save must leave no file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("copy.pdf"))));

    // Reopened with the owner password, open() builds a new dialog whose security group is
    // enabled.
    open(fixture("encryption/r3-user.pdf"), "owner");
    EXPECT_TRUE(child<QGroupBox>("gbSecuritySettings")->isEnabled());
}

// Save As in the window: the dialog first, then the file; the file is encrypted with the chosen
// method and signed.
TEST(SaveAsWithOptions, WritesTheChosenSecurityAndSignature) {
    // The key length is in bytes: 40 bits is 5, 128 bits is 16, 256 bits is 32. AES-128 and
    // AES-256 share the AES type and differ only by key length.
    const struct {
        int method;
        pdf::PdfEncryptionAlgorithmType type;
        size_t keyBytes;
    } cases[] = {
        {0, pdf::PdfEncryptionAlgorithmType::RC40Bit, 5},
        {1, pdf::PdfEncryptionAlgorithmType::RC128Bit, 16},
        {2, pdf::PdfEncryptionAlgorithmType::AES, 16},
        {3, pdf::PdfEncryptionAlgorithmType::AES, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("manual.pdf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(onePage());
        f.close();
        RecordingDesktop desktop;
        app::AboutWindow about;
        app::ViewerWindow window(&desktop, &about);
        // The viewer must load through the engine source, whose save writes the chosen encryption
        // and signature.
        window.pdfViewer()->setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
        window.pdfViewer()->loadFromFile(f.fileName());
        ASSERT_TRUE(window.pdfViewer()->isDocumentLoaded());
        const int method = c.method;
        // Stands in for the window's save-options step; returning whether the dialog was accepted
        // tells the window whether to go on writing the file.
        window.setSaveOptionsRunner([method](QWidget* parent, viewer::DocumentSource* document) {
            // No desktop is passed; the prompt answers every certificate password with "secret".
            app::SaveOptionsDialog dialog(document, nullptr, parent);
            dialog.setPasswordPrompt([](QWidget*, QString& password) {
                password = QStringLiteral("secret");
                return true;
            });
            dialog.loadOptions();
            // Tied to the dialog so the queued edits run inside its exec() loop. The method is set
            // before printing row 0 because the method repopulates the lists; printing row 0 is
            // the "not allowed" choice the file is later checked for.
            QTimer::singleShot(0, &dialog, [&dialog, method] {
                dialog.findChild<QGroupBox*>(QStringLiteral("gbSecuritySettings"))->setChecked(true);
                dialog.findChild<QComboBox*>(QStringLiteral("cbxMethod"))->setCurrentIndex(method);
                dialog.findChild<QComboBox*>(QStringLiteral("cbPrintingAllowed"))->setCurrentIndex(0);
                dialog.findChild<QLineEdit*>(QStringLiteral("edOwnerPassword"))
                    ->setText(QStringLiteral("boss"));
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
        // The recording desktop answers the save-file request with this name; the saved file is
        // then looked for with .pdf added.
        desktop.nextSaveFile = dir.filePath(QStringLiteral("signed"));
        window.findChild<QAction*>(QStringLiteral("acSaveAs"))->trigger();

        const QString saved = dir.filePath(QStringLiteral("signed.pdf"));
        ASSERT_TRUE(QFile::exists(saved));
        pdf::PdfDocument doc;
        // Opened without a password, the reader is a user rather than the owner, and printing is
        // denied because printing row 0 was chosen.
        doc.loadFromFile(QFile::encodeName(saved).toStdString());
        ASSERT_NE(doc.securityHandler(), nullptr);
        EXPECT_EQ(doc.securityHandler()->algorithmType(), c.type);
        EXPECT_EQ(doc.securityHandler()->keyLength(), c.keyBytes);
        EXPECT_FALSE(doc.securityHandler()->isOwner());
        EXPECT_FALSE(doc.securityHandler()->allowPrinting());
        auto signatures = pdf::embeddedSignatures(doc);
        // Exactly one embedded signature, valid, carrying the reason typed in the dialog.
        ASSERT_EQ(signatures.size(), 1u);
        EXPECT_TRUE(signatures[0].verification.valid());
        EXPECT_EQ(signatures[0].reason, "发布");

        // Opened again with the owner password, the dialog shows the method the file has.
        auto reopened = viewer::createEngineDocumentSource();
        // "boss" is the owner password set in the dialog, offered once.
        reopened->load(saved, [](int attempt, std::string& out) {
            out = "boss";
            return attempt == 1;
        });
        app::SaveOptionsDialog again(reopened.get(), nullptr);
        again.loadOptions();
        // The reopened file shows the same method index, so the two AES entries stay distinct
        // through the key length.
        EXPECT_EQ(again.findChild<QComboBox*>(QStringLiteral("cbxMethod"))->currentIndex(), c.method);
    }
}

// The dialog and the certificate viewer speak the window's language: no English word in any
// caption, list item, column title or hint, under every method.
TEST_F(DialogFixture, EveryWordOfTheDialogsIsChinese) {
    // Names of methods and standards stay as they are written everywhere.
    const QStringList kept = {"AES", "CRL", "UTC"};
    // The match is greedy: runs shorter than three Latin letters, such as "RC" in "RC4 40 位",
    // pass, while a longer run such as "AESX" is one word that is not on the kept list.
    const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    // Returns the offending words joined by spaces; an empty result means none were found.
    auto english = [&](const QString& text) {
        QStringList found;
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const QString w = it.next().captured();
            if (!kept.contains(w)) found << w;
        }
        return found.join(QLatin1Char(' '));
    };
    // Gathers the window title, each child's tooltip, button and label text, group title, list
    // items, tab titles, tree column titles and action texts, then checks every one.
    auto check = [&](QWidget* root) {
        QStringList texts = {root->windowTitle()};
        for (QWidget* w : root->findChildren<QWidget*>()) {
            texts << w->toolTip();
            if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
            if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
            if (auto* g = qobject_cast<QGroupBox*>(w)) texts << g->title();
            if (auto* c = qobject_cast<QComboBox*>(w))
                for (int i = 0; i < c->count(); ++i)
                    texts << c->itemText(i);
            if (auto* t = qobject_cast<QTabWidget*>(w))
                for (int i = 0; i < t->count(); ++i)
                    texts << t->tabText(i);
            if (auto* tree = qobject_cast<QTreeWidget*>(w))
                for (int i = 0; i < tree->columnCount(); ++i)
                    texts << tree->headerItem()->text(i);
            for (QAction* a : w->actions())
                texts << a->toolTip() << a->text();
        }
        for (const QString& text : texts)
            EXPECT_EQ(english(text), QString()) << text.toStdString();
    };
    dialog->show();
    // All four methods are checked because the lists and the copy caption change with the method.
    for (int method = 0; method < 4; ++method) {
        SCOPED_TRACE(method);
        child<QComboBox>("cbxMethod")->setCurrentIndex(method);
        check(dialog.get());
    }
    // The certificate viewer: its field names (the values are the certificate's own).
    auto expired = document->loadCertificate(fixture("certificates/expired.pfx"), QStringLiteral("secret"));
    app::CertificateViewer viewer(expired);
    for (const auto& [name, value] : viewer.fields())
        EXPECT_EQ(english(name), QString()) << name.toStdString();
    EXPECT_EQ(english(viewer.windowTitle()), QString());
    for (auto* button : viewer.findChildren<QAbstractButton*>())
        EXPECT_EQ(english(button->text()), QString()) << button->text().toStdString();
}

} // namespace
