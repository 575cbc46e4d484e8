// The "Save Options" dialog that Save As runs first: the document's security (encryption method,
// passwords, permissions) and signature (certificate from the certificate folder or a file,
// reason, location, contact). OK stores the controls into the document's options; Cancel leaves
// them as they were. The dialog never writes a file.
#pragma once

#include "viewer/base/DocumentSource.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

namespace viewer {
class DesktopServices;
}

namespace app {

class SaveOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // Asks for the private key's password; false when cancelled.
    using PasswordPrompt = std::function<bool(QWidget* parent, QString& password)>;

    SaveOptionsDialog(viewer::DocumentSource* document, viewer::DesktopServices* desktop,
                      QWidget* parent = nullptr);
    ~SaveOptionsDialog() override;

    // Runs the dialog modally over the document's options; true when it closed with OK (the
    // options are then stored).
    static bool execute(viewer::DocumentSource* document, viewer::DesktopServices* desktop, QWidget* parent,
                        const PasswordPrompt& prompt = {});

    void setPasswordPrompt(PasswordPrompt prompt) { m_prompt = std::move(prompt); }

    // The encryption methods (positions as viewer::EncryptionAlgorithm: RC4 40 and 128 bits,
    // AES 128 and 256 bits), the permission lists and what each "Changes Allowed" position
    // grants, by method position. The AES methods have the permission lists of 128-bit RC4.
    static QStringList methodItems();
    static QStringList printingItems(int method);
    static QStringList changesItems(int method);
    static viewer::Permissions changesPermissions(int method, int position);
    static QString copyCaption(int method);

    // Handlers, public so that tests can drive them.
    void loadOptions();
    bool storeOptions();
    void methodChanged();
    void copyClicked();
    void sourceChanged();
    void validateSignatureInfo();
    void browseCertificateFile();
    void loadCertificateFile(const QString& fileName);
    void viewCertificate();
    void applySystemStoreSelection();
    void accept() override;

private:
    void buildSecurityTab(QWidget* page);
    void buildSignatureTab(QWidget* page);
    void fillSystemStore();
    void warn(const QString& text);
    viewer::CertificateInfo chosenCertificate() const;

    viewer::DocumentSource* m_document;
    viewer::DesktopServices* m_desktop;
    PasswordPrompt m_prompt;
    QList<viewer::CertificateInfo> m_certificateList;
    viewer::CertificateInfo m_systemCertificate, m_fileCertificate, m_userCertificate;
    int m_certificateVerificationLockCount = 0;

    QTabWidget* m_tabs;
    QGroupBox* m_securitySettings;
    QLineEdit *m_userPassword, *m_ownerPassword;
    QComboBox *m_method, *m_printing, *m_changes;
    QCheckBox *m_textAccess40, *m_textAccess128;
    QGroupBox* m_signatureSettings;
    QRadioButton *m_fromSystemStore, *m_fromFile;
    QGroupBox* m_systemStorageGroup;
    QLineEdit* m_systemStorage;
    QFrame* m_systemStoragePopup;
    QTreeWidget* m_systemStorageList;
    QWidget* m_fileNameItem;
    QLineEdit* m_certificateFileName;
    QPushButton* m_viewCertificate;
    QLineEdit *m_reason, *m_location, *m_contactInfo;
    QPushButton *m_ok, *m_cancel;
};

// Shows a certificate's fields: subject, issuer, serial number, validity, version, algorithms,
// key usage, private key.
class CertificateViewer : public QDialog {
    Q_OBJECT
public:
    CertificateViewer(const viewer::CertificateInfo& certificate, QWidget* parent = nullptr);
    // Field name and text, in the order shown.
    QList<QPair<QString, QString>> fields() const { return m_fields; }

private:
    QList<QPair<QString, QString>> m_fields;
};

} // namespace app
