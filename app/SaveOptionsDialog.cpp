#include "app/SaveOptionsDialog.h"

#include "viewer/pageview/DesktopServices.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app {

using viewer::CertificateInfo;
using viewer::Permission;
using viewer::permissionBit;
using viewer::Permissions;

namespace {

constexpr int kMethod40 = 0;
constexpr int kMethod128 = 1;

Permissions bits(std::initializer_list<Permission> list) {
    Permissions out = 0;
    for (Permission p : list)
        out |= permissionBit(p);
    return out;
}

// A password edit: '*' for each character, with a button that shows the text.
QLineEdit* passwordEdit(const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    QAction* reveal = edit->addAction(QApplication::style()->standardIcon(QStyle::SP_FileDialogInfoView),
                                      QLineEdit::TrailingPosition);
    reveal->setCheckable(true);
    reveal->setToolTip(QStringLiteral("Show"));
    QObject::connect(reveal, &QAction::toggled, edit,
                     [edit](bool on) { edit->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    return edit;
}

void wipe(QString& text) {
    text.fill(QChar(0));
    text.clear();
}

// Names with these characters, or blank ones, are no file names.
bool validFileName(const QString& name) {
    if (name.trimmed().isEmpty()) return false;
    for (QChar c : {u'<', u'>', u'[', u']', u'|', u'"'})
        if (name.contains(c)) return false;
    return true;
}

} // namespace

QStringList SaveOptionsDialog::printingItems(int method) {
    if (method == kMethod40) return {QStringLiteral("None"), QStringLiteral("High Resolution")};
    return {QStringLiteral("None"), QStringLiteral("Low Resolution"), QStringLiteral("High Resolution")};
}

QStringList SaveOptionsDialog::changesItems(int method) {
    if (method == kMethod40)
        return {
            QStringLiteral("None"),
            QStringLiteral("Comment, Fill in Form Fields, and Sign Existing Signature Fields"),
            QStringLiteral("Set the Page Layout, Fill in Form Fields, and Sign Existing Signature Fields"),
            QStringLiteral("Any Except Extract Pages")};
    return {QStringLiteral("None"), QStringLiteral("Insert, Delete, and Rotate Pages"),
            QStringLiteral("Fill in Form Fields and Sign Existing Signature Fields"),
            QStringLiteral("Comment, Fill in Form Fields, and Sign Existing Signature Fields"),
            QStringLiteral("Any Except Extract Pages")};
}

Permissions SaveOptionsDialog::changesPermissions(int method, int position) {
    using P = Permission;
    if (method == kMethod40) {
        switch (position) {
        case 1:
            return bits({P::AddOrModifyTextAnnotations, P::FillFields});
        case 2:
            return bits({P::EditContent, P::AssembleDocument});
        case 3:
            return bits({P::EditContent, P::AddOrModifyTextAnnotations, P::FillFields, P::AssembleDocument});
        default:
            return 0;
        }
    }
    switch (position) {
    case 1:
        return bits({P::AssembleDocument});
    case 2:
        return bits({P::FillFields});
    case 3:
        return bits({P::AddOrModifyTextAnnotations, P::FillFields});
    case 4:
        return bits({P::EditContent, P::AddOrModifyTextAnnotations, P::FillFields});
    default:
        return 0;
    }
}

QString SaveOptionsDialog::copyCaption(int method) {
    return method == kMethod40
               ? QStringLiteral(
                     "Allow Copy Operations with Text, Images, and Other Content, and Access for the "
                     "Visually Impaired")
               : QStringLiteral("Allow Copy Operations with Text, Images, and Other Content");
}

SaveOptionsDialog::SaveOptionsDialog(viewer::DocumentSource* document, viewer::DesktopServices* desktop,
                                     QWidget* parent)
    : QDialog(parent), m_document(document), m_desktop(desktop) {
    setObjectName(QStringLiteral("TfrmSaveDialogForm"));
    setWindowTitle(QStringLiteral("Save Options"));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("lcMain"));
    auto* security = new QWidget;
    security->setObjectName(QStringLiteral("tbsSecurity"));
    auto* signature = new QWidget;
    signature->setObjectName(QStringLiteral("tbsSignature"));
    m_tabs->addTab(security, QStringLiteral("Security"));
    m_tabs->addTab(signature, QStringLiteral("S&ignature"));
    layout->addWidget(m_tabs);
    buildSecurityTab(security);
    buildSignatureTab(signature);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SaveOptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SaveOptionsDialog::reject);
    layout->addWidget(buttons);

    m_tabs->setCurrentIndex(0);
    m_method->setCurrentIndex(kMethod128);
    methodChanged();
    m_printing->setCurrentIndex(0);
    m_changes->setCurrentIndex(0);
    m_securitySettings->setChecked(false);
    m_prompt = [](QWidget* parent, QString& password) {
        QInputDialog prompt(parent);
        prompt.setObjectName(QStringLiteral("privateKeyPassword"));
        prompt.setWindowTitle(QStringLiteral("私钥保护"));
        prompt.setLabelText(QStringLiteral("为了保持安全性,私钥是用密码保护的.\n\n输入密码:"));
        prompt.setTextEchoMode(QLineEdit::Password);
        if (prompt.exec() != QDialog::Accepted) return false;
        password = prompt.textValue();
        return true;
    };
}

SaveOptionsDialog::~SaveOptionsDialog() = default;

void SaveOptionsDialog::buildSecurityTab(QWidget* page) {
    auto* pageLayout = new QVBoxLayout(page);
    m_securitySettings = new QGroupBox(QStringLiteral("Security Settings"), page);
    m_securitySettings->setObjectName(QStringLiteral("gbSecuritySettings"));
    m_securitySettings->setCheckable(true);
    pageLayout->addWidget(m_securitySettings);
    auto* settingsLayout = new QVBoxLayout(m_securitySettings);

    auto* passwords = new QGroupBox(QStringLiteral("Passwords"), m_securitySettings);
    auto* passwordsLayout = new QFormLayout(passwords);
    m_userPassword = passwordEdit(QStringLiteral("edUserPassword"), passwords);
    m_ownerPassword = passwordEdit(QStringLiteral("edOwnerPassword"), passwords);
    m_method = new QComboBox(passwords);
    m_method->setObjectName(QStringLiteral("cbxMethod"));
    m_method->addItems({QStringLiteral("RC4: 40 Bit"), QStringLiteral("RC4: 128 Bit")});
    passwordsLayout->addRow(QStringLiteral("User Password:"), m_userPassword);
    passwordsLayout->addRow(QStringLiteral("Owner Password:"), m_ownerPassword);
    passwordsLayout->addRow(QStringLiteral("Method:"), m_method);
    settingsLayout->addWidget(passwords);

    auto* permissions = new QGroupBox(QStringLiteral("Permissions"), m_securitySettings);
    auto* permissionsLayout = new QFormLayout(permissions);
    m_printing = new QComboBox(permissions);
    m_printing->setObjectName(QStringLiteral("cbPrintingAllowed"));
    m_changes = new QComboBox(permissions);
    m_changes->setObjectName(QStringLiteral("cbChangesAllowed"));
    m_textAccess40 = new QCheckBox(permissions);
    m_textAccess40->setObjectName(QStringLiteral("cbEnableTextAccess40"));
    m_textAccess128 = new QCheckBox(
        QStringLiteral("Allow Text Access for Screen Reader Devices for the Visually Impaired"), permissions);
    m_textAccess128->setObjectName(QStringLiteral("cbEnableTextAccess128"));
    permissionsLayout->addRow(QStringLiteral("Printing Allowed:"), m_printing);
    permissionsLayout->addRow(QStringLiteral("Changes Allowed:"), m_changes);
    permissionsLayout->addRow(m_textAccess40);
    permissionsLayout->addRow(m_textAccess128);
    settingsLayout->addWidget(permissions);

    connect(m_method, &QComboBox::currentIndexChanged, this, [this] { methodChanged(); });
    connect(m_textAccess40, &QCheckBox::clicked, this, [this] { copyClicked(); });
}

void SaveOptionsDialog::buildSignatureTab(QWidget* page) {
    auto* pageLayout = new QVBoxLayout(page);
    m_signatureSettings = new QGroupBox(QStringLiteral("Signature Settings"), page);
    m_signatureSettings->setObjectName(QStringLiteral("lgSignatureSettings"));
    m_signatureSettings->setCheckable(true);
    m_signatureSettings->setChecked(false);
    pageLayout->addWidget(m_signatureSettings);
    auto* settingsLayout = new QVBoxLayout(m_signatureSettings);

    auto* certificate = new QGroupBox(QStringLiteral("Certificate (Digital ID)"), m_signatureSettings);
    certificate->setObjectName(QStringLiteral("tbsSignatureCertificate"));
    auto* certificateLayout = new QVBoxLayout(certificate);
    m_fromSystemStore = new QRadioButton(QStringLiteral("Use Certificate from System Store"), certificate);
    m_fromSystemStore->setObjectName(QStringLiteral("lrbSignatureUseCertificateFromSystemStore"));
    certificateLayout->addWidget(m_fromSystemStore);
    m_systemStorageGroup = new QGroupBox(certificate);
    m_systemStorageGroup->setObjectName(QStringLiteral("lgSignatureSystemStorage"));
    m_systemStorageGroup->setFlat(true);
    auto* storeLayout = new QFormLayout(m_systemStorageGroup);
    m_systemStorage = new QLineEdit(m_systemStorageGroup);
    m_systemStorage->setObjectName(QStringLiteral("peSytemStorage"));
    m_systemStorage->setReadOnly(true);
    m_systemStorage->setCursor(Qt::ArrowCursor);
    QAction* dropDown = m_systemStorage->addAction(QApplication::style()->standardIcon(QStyle::SP_ArrowDown),
                                                   QLineEdit::TrailingPosition);
    storeLayout->addRow(QStringLiteral("Issuer:"), m_systemStorage);
    certificateLayout->addWidget(m_systemStorageGroup);

    m_systemStoragePopup = new QFrame(this, Qt::Popup);
    m_systemStoragePopup->setObjectName(QStringLiteral("systemStoragePopup"));
    auto* popupLayout = new QVBoxLayout(m_systemStoragePopup);
    popupLayout->setContentsMargins(1, 1, 1, 1);
    m_systemStorageList = new QTreeWidget(m_systemStoragePopup);
    m_systemStorageList->setObjectName(QStringLiteral("lvSystemStorage"));
    m_systemStorageList->setHeaderLabels({QStringLiteral("Issuer"), QStringLiteral("Expiration Date")});
    m_systemStorageList->setRootIsDecorated(false);
    m_systemStorageList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_systemStorageList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_systemStorageList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_systemStorageList->setFrameShape(QFrame::NoFrame);
    m_systemStorageList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    popupLayout->addWidget(m_systemStorageList);
    auto togglePopup = [this] {
        if (m_systemStoragePopup->isVisible()) {
            m_systemStoragePopup->hide();
            return;
        }
        m_systemStoragePopup->setFixedSize(std::max(m_systemStorage->width() - 2, 320), 160);
        m_systemStoragePopup->move(m_systemStorage->mapToGlobal(QPoint(1, m_systemStorage->height())));
        m_systemStoragePopup->show();
        m_systemStorageList->setFocus();
    };
    connect(dropDown, &QAction::triggered, this, togglePopup);
    connect(m_systemStorageList, &QTreeWidget::itemClicked, this, [this] { applySystemStoreSelection(); });
    connect(m_systemStorageList, &QTreeWidget::itemActivated, this, [this] { applySystemStoreSelection(); });

    m_fromFile = new QRadioButton(QStringLiteral("Use Certificate from File"), certificate);
    m_fromFile->setObjectName(QStringLiteral("lrbSignatureUseCertificateFromFile"));
    certificateLayout->addWidget(m_fromFile);
    m_fileNameItem = new QWidget(certificate);
    m_fileNameItem->setObjectName(QStringLiteral("liteSignatureCertificateFileName"));
    auto* fileLayout = new QFormLayout(m_fileNameItem);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    m_certificateFileName = new QLineEdit(m_fileNameItem);
    m_certificateFileName->setObjectName(QStringLiteral("teSignatureCertificateFileName"));
    QAction* browse = m_certificateFileName->addAction(
        QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browse->setObjectName(QStringLiteral("signatureFileNameBrowseButton"));
    browse->setToolTip(QStringLiteral("..."));
    connect(browse, &QAction::triggered, this, [this] { browseCertificateFile(); });
    connect(m_certificateFileName, &QLineEdit::editingFinished, this, [this] {
        const QString text = m_certificateFileName->text();
        if (!m_fileCertificate.isNull() && m_fileCertificate.fileName == text) return;
        m_fileCertificate = {};
        loadCertificateFile(text);
        validateSignatureInfo();
    });
    connect(m_certificateFileName, &QLineEdit::textChanged, this, [this] { validateSignatureInfo(); });
    fileLayout->addRow(QStringLiteral("File Name:"), m_certificateFileName);
    certificateLayout->addWidget(m_fileNameItem);
    m_viewCertificate = new QPushButton(QStringLiteral("View Certificate..."), certificate);
    m_viewCertificate->setObjectName(QStringLiteral("btnSignatureViewCertificate"));
    auto* viewRow = new QHBoxLayout;
    viewRow->addStretch();
    viewRow->addWidget(m_viewCertificate);
    certificateLayout->addLayout(viewRow);
    connect(m_viewCertificate, &QPushButton::clicked, this, [this] { viewCertificate(); });
    settingsLayout->addWidget(certificate);

    auto* details = new QGroupBox(QStringLiteral("Details"), m_signatureSettings);
    details->setObjectName(QStringLiteral("tbsSignatureDetails"));
    auto* detailsLayout = new QFormLayout(details);
    m_reason = new QLineEdit(details);
    m_reason->setObjectName(QStringLiteral("teSignatureReason"));
    m_location = new QLineEdit(details);
    m_location->setObjectName(QStringLiteral("teSignatureLocation"));
    m_contactInfo = new QLineEdit(details);
    m_contactInfo->setObjectName(QStringLiteral("teSignatureContactInfo"));
    detailsLayout->addRow(QStringLiteral("Reason:"), m_reason);
    detailsLayout->addRow(QStringLiteral("Location:"), m_location);
    detailsLayout->addRow(QStringLiteral("Contact Info:"), m_contactInfo);
    settingsLayout->addWidget(details);
    for (QLineEdit* edit : {m_reason, m_location, m_contactInfo})
        connect(edit, &QLineEdit::textChanged, this, [this] { validateSignatureInfo(); });

    connect(m_fromSystemStore, &QRadioButton::toggled, this, [this] { sourceChanged(); });
    connect(m_fromFile, &QRadioButton::toggled, this, [this] { sourceChanged(); });
    connect(m_signatureSettings, &QGroupBox::toggled, this, [this] { sourceChanged(); });
}

void SaveOptionsDialog::methodChanged() {
    const int method = m_method->currentIndex() < 0 ? kMethod128 : m_method->currentIndex();
    // Positions, not meanings, are kept.
    for (auto [box, items] :
         {std::pair{m_printing, printingItems(method)}, std::pair{m_changes, changesItems(method)}}) {
        const int previous = box->currentIndex();
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(std::clamp(previous, 0, int(items.size()) - 1));
    }
    m_textAccess40->setText(copyCaption(method));
    m_textAccess128->setVisible(method == kMethod128);
}

void SaveOptionsDialog::copyClicked() {
    // Copying always brings screen-reader access with it.
    m_textAccess128->setChecked(true);
    m_textAccess128->setEnabled(!m_textAccess40->isChecked());
}

void SaveOptionsDialog::loadOptions() {
    const viewer::SecurityOptions security = m_document->securityOptions();
    m_method->setCurrentIndex(std::min(int(security.algorithm), kMethod128));
    methodChanged();
    m_ownerPassword->setText(security.ownerPassword);
    m_userPassword->setText(security.userPassword);
    m_securitySettings->setChecked(security.enabled);
    const Permissions p = security.permissions;
    int printing = (p & permissionBit(Permission::PrintHighResolution)) ? 2
                   : (p & permissionBit(Permission::Print))             ? 1
                                                                        : 0;
    m_printing->setCurrentIndex(std::min(printing, m_printing->count() - 1));
    Permissions rest =
        p & ~(permissionBit(Permission::Print) | permissionBit(Permission::PrintHighResolution));
    m_textAccess128->setChecked(rest & permissionBit(Permission::ExtractContent));
    rest &= ~permissionBit(Permission::ExtractContent);
    m_textAccess40->setChecked(rest & permissionBit(Permission::CopyContent));
    rest &= ~permissionBit(Permission::CopyContent);
    const int method = m_method->currentIndex();
    int changes = 0;
    for (int position = m_changes->count() - 1; position > 0; --position) {
        const Permissions set = changesPermissions(method, position);
        if ((rest & set) == set) {
            changes = position;
            break;
        }
    }
    m_changes->setCurrentIndex(changes);
    m_textAccess128->setEnabled(!m_textAccess40->isChecked());
    // A document opened with its user password keeps the security it has.
    m_securitySettings->setEnabled(m_document->canChangeSecurity());
    if (!m_document->canChangeSecurity())
        m_securitySettings->setToolTip(QStringLiteral("更改或删除文档的安全设置需要所有者密码."));

    const viewer::SignatureOptions signature = m_document->signatureOptions();
    m_location->setText(signature.location);
    m_reason->setText(signature.reason);
    m_contactInfo->setText(signature.contactInfo);
    m_userCertificate = signature.certificate;
    if (!m_userCertificate.isNull() && !m_userCertificate.fileName.isEmpty()) {
        ++m_certificateVerificationLockCount;
        m_fileCertificate = m_userCertificate;
        m_certificateFileName->setText(m_userCertificate.fileName);
        --m_certificateVerificationLockCount;
    }
    fillSystemStore();
    m_signatureSettings->setChecked(signature.enabled);
    if (m_certificateFileName->text().isEmpty())
        m_fromSystemStore->setChecked(true);
    else
        m_fromFile->setChecked(true);
    sourceChanged();
}

void SaveOptionsDialog::fillSystemStore() {
    QList<CertificateInfo> all = m_document->storeCertificates();
    int userIndex = -1;
    if (!m_userCertificate.isNull()) {
        for (int i = 0; i < all.size() && userIndex < 0; ++i)
            if (all[i].serialNumber.compare(m_userCertificate.serialNumber, Qt::CaseInsensitive) == 0)
                userIndex = i;
        if (userIndex < 0) {
            all.prepend(m_userCertificate);
            userIndex = 0;
        }
    }
    m_certificateList.clear();
    int selected = -1;
    for (int i = 0; i < all.size(); ++i) {
        if (!all[i].canSign()) continue;
        if (i == userIndex) selected = int(m_certificateList.size());
        m_certificateList << all[i];
    }
    m_systemStorageList->clear();
    for (const CertificateInfo& c : m_certificateList) {
        auto* item = new QTreeWidgetItem(m_systemStorageList);
        item->setText(0, c.issuer);
        item->setText(1, QLocale::system().toString(c.validTo.toLocalTime().date(), QLocale::ShortFormat));
    }
    if (selected < 0 && !m_certificateList.isEmpty()) selected = 0;
    if (selected >= 0) m_systemStorageList->setCurrentItem(m_systemStorageList->topLevelItem(selected));
    applySystemStoreSelection();
}

void SaveOptionsDialog::applySystemStoreSelection() {
    const int row = m_systemStorageList->currentItem()
                        ? m_systemStorageList->indexOfTopLevelItem(m_systemStorageList->currentItem())
                        : -1;
    if (row >= 0 && row < m_certificateList.size()) {
        m_systemCertificate = m_certificateList[row];
        m_systemStorage->setText(m_systemCertificate.subject);
    }
    m_systemStoragePopup->hide();
    validateSignatureInfo();
}

void SaveOptionsDialog::sourceChanged() {
    const bool store = m_fromSystemStore->isChecked();
    m_fileNameItem->setEnabled(!store);
    m_systemStorageGroup->setEnabled(store);
    validateSignatureInfo();
}

CertificateInfo SaveOptionsDialog::chosenCertificate() const {
    return m_fromSystemStore->isChecked() ? m_systemCertificate : m_fileCertificate;
}

void SaveOptionsDialog::validateSignatureInfo() {
    m_viewCertificate->setEnabled((m_fromSystemStore->isChecked() && !m_certificateList.isEmpty()) ||
                                  (m_fromFile->isChecked() && !m_certificateFileName->text().isEmpty()));
    m_ok->setEnabled(!m_signatureSettings->isChecked() ||
                     (!m_reason->text().isEmpty() && !m_location->text().isEmpty() &&
                      !m_contactInfo->text().isEmpty() && !chosenCertificate().isNull()));
}

void SaveOptionsDialog::warn(const QString& text) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("saveOptionsWarning"));
    box.exec();
}

void SaveOptionsDialog::browseCertificateFile() {
    if (m_desktop) {
        const QString path = m_desktop->chooseOpenFile(this, QStringLiteral("查找数字ID文件"),
                                                       QStringLiteral("数字ID文件 (*.pfx *.PFX)"));
        if (!path.isEmpty()) {
            m_fileCertificate = {};
            loadCertificateFile(path);
        }
    }
    validateSignatureInfo();
}

void SaveOptionsDialog::loadCertificateFile(const QString& fileName) {
    if (m_certificateVerificationLockCount > 0 || fileName.isEmpty()) return;
    if (!validFileName(fileName) || !QFileInfo(fileName).isFile()) {
        warn(QStringLiteral("无效文件名\"%1\"").arg(fileName));
        return;
    }
    QString password;
    if (!m_prompt || !m_prompt(this, password)) return;
    ++m_certificateVerificationLockCount;
    try {
        CertificateInfo loaded = m_document->loadCertificate(fileName, password);
        m_certificateFileName->setText(fileName);
        m_fileCertificate = loaded;
        m_fileCertificate.fileName = fileName;
    } catch (const viewer::CertificateError&) {
        wipe(password);
        --m_certificateVerificationLockCount;
        warn(QStringLiteral("密码不正确."));
        validateSignatureInfo();
        return;
    }
    wipe(password);
    --m_certificateVerificationLockCount;
    validateSignatureInfo();
}

void SaveOptionsDialog::viewCertificate() {
    if (m_fromFile->isChecked() && m_fileCertificate.isNull())
        loadCertificateFile(m_certificateFileName->text());
    const CertificateInfo chosen = chosenCertificate();
    if (chosen.isNull()) return;
    CertificateViewer viewer(chosen, this);
    viewer.exec();
}

bool SaveOptionsDialog::storeOptions() {
    // Everything is checked before anything is stored.
    viewer::SignatureOptions signature = m_document->signatureOptions();
    signature.enabled = m_signatureSettings->isChecked();
    signature.location = m_location->text();
    signature.reason = m_reason->text();
    signature.contactInfo = m_contactInfo->text();
    signature.certificate = chosenCertificate();
    if (!signature.certificate.isNull() && !signature.certificate.canSign()) {
        warn(QString::fromUtf8(viewer::kCertificateCannotSignText));
        return false;
    }

    viewer::SecurityOptions security = m_document->securityOptions();
    viewer::SecurityOptions shown = security;
    if (m_document->canChangeSecurity()) {
        security.enabled = m_securitySettings->isChecked();
        // Untouched controls keep the method they show (an AES document shows as 128 bits).
        const int method = m_method->currentIndex();
        if (method != std::min(int(shown.algorithm), kMethod128) || security.enabled != shown.enabled)
            security.algorithm = method == kMethod40 ? viewer::EncryptionAlgorithm::RC4_40Bit
                                                     : viewer::EncryptionAlgorithm::RC4_128Bit;
        Permissions p = 0;
        if (m_printing->currentIndex() > 0) p |= permissionBit(Permission::Print);
        if (m_printing->currentIndex() == 2) p |= permissionBit(Permission::PrintHighResolution);
        if (m_textAccess128->isChecked()) p |= permissionBit(Permission::ExtractContent);
        if (m_textAccess40->isChecked()) p |= permissionBit(Permission::CopyContent);
        p |= changesPermissions(method, m_changes->currentIndex());
        security.permissions = p;
        security.ownerPassword = m_ownerPassword->text();
        security.userPassword = m_userPassword->text();
    }
    try {
        m_document->setSignatureOptions(signature);
    } catch (const viewer::CertificateError& error) {
        warn(QString::fromUtf8(error.what()));
        return false;
    }
    m_document->setSecurityOptions(security);
    return true;
}

void SaveOptionsDialog::accept() {
    if (m_signatureSettings->isChecked()) {
        if (m_fromFile->isChecked() && m_fileCertificate.isNull()) {
            warn(QStringLiteral("无效文件名\"%1\"").arg(m_certificateFileName->text()));
            return;
        }
        if (m_fromSystemStore->isChecked() && m_systemCertificate.isNull()) {
            warn(QStringLiteral("没有指定证书."));
            return;
        }
    }
    if (!storeOptions()) return;
    QDialog::accept();
}

bool SaveOptionsDialog::execute(viewer::DocumentSource* document, viewer::DesktopServices* desktop,
                                QWidget* parent, const PasswordPrompt& prompt) {
    SaveOptionsDialog dialog(document, desktop, parent);
    if (prompt) dialog.setPasswordPrompt(prompt);
    dialog.loadOptions();
    return dialog.exec() == QDialog::Accepted;
}

CertificateViewer::CertificateViewer(const CertificateInfo& c, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("certificateViewer"));
    setWindowTitle(QStringLiteral("Certificate"));
    static const char* usageNames[] = {"Digital Signature", "Non-Repudiation", "Key Encipherment",
                                       "Data Encipherment", "Key Agreement",   "Certificate Signing",
                                       "CRL Signing"};
    QStringList usage;
    for (int i = 0; i < 7; ++i)
        if (c.hasKeyUsage(viewer::KeyUsage(i))) usage << QString::fromLatin1(usageNames[i]);
    const QString now =
        QDateTime::currentDateTimeUtc() > c.validTo ? QStringLiteral(" (expired)") : QString();
    m_fields = {
        {QStringLiteral("Issued to"), c.subject},
        {QStringLiteral("Issued by"), c.issuer},
        {QStringLiteral("Serial number"), c.serialNumber},
        {QStringLiteral("Valid from"), c.validFrom.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("Valid to"), c.validTo.toUTC().toString(Qt::ISODate) + now},
        {QStringLiteral("Version"), QStringLiteral("V%1").arg(c.version)},
        {QStringLiteral("Public key algorithm"), c.publicKeyAlgorithm},
        {QStringLiteral("Signature algorithm"), c.signatureAlgorithm},
        {QStringLiteral("Key usage"),
         usage.isEmpty() ? QStringLiteral("(none)") : usage.join(QStringLiteral(", "))},
        {QStringLiteral("Private key"),
         c.hasPrivateKey ? QStringLiteral("present") : QStringLiteral("absent")},
        {QStringLiteral("File"), c.fileName},
    };
    auto* layout = new QFormLayout(this);
    for (const auto& [name, value] : m_fields) {
        auto* label = new QLabel(value, this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addRow(name + QStringLiteral(":"), label);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

} // namespace app
