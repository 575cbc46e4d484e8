/*
 * A modal dialog that edits a document's encryption and signing options on two tabs. loadOptions
 * copies the document's SecurityOptions and SignatureOptions into the controls. accept checks the
 * certificate choice, then storeOptions writes both option sets back; nothing is written when a
 * check fails. The permission combos' entries depend on the encryption method, and methodChanged
 * rebuilds them while keeping positions. The signing certificate comes either from the filtered
 * system-store list or from a file opened with a password asked through m_prompt.
 * validateSignatureInfo keeps the OK and view buttons in step with the fields, and execute runs
 * the whole sequence.
 */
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

// Positions of the method list; they follow viewer::EncryptionAlgorithm.
constexpr int kMethod40 = 0;
// The last method position. It is also the default method and the upper bound when a stored
// algorithm is clamped.
constexpr int kMethodAes256 = 3;

// ORs together the bit of each listed permission; an empty list gives 0.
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
    // The reveal action only switches the echo mode; the text itself is untouched.
    QAction* reveal = edit->addAction(QApplication::style()->standardIcon(QStyle::SP_FileDialogInfoView),
                                      QLineEdit::TrailingPosition);
    reveal->setCheckable(true);
    reveal->setToolTip(QStringLiteral("显示密码"));
    QObject::connect(reveal, &QAction::toggled, edit,
                     [edit](bool on) { edit->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    return edit;
}

// Used on the certificate password on both the success path and the failure path of
// loadCertificateFile.
void wipe(QString& text) {
    text.fill(QChar(0));
    text.clear();
}

// Names with these characters, or blank ones, are no file names.
bool validFileName(const QString& name) {
    // Blank and whitespace-only names fail, as do names that contain any of the listed characters.
    if (name.trimmed().isEmpty()) return false;
    for (QChar c : {u'<', u'>', u'[', u']', u'|', u'"'})
        if (name.contains(c)) return false;
    return true;
}

} // namespace

QStringList SaveOptionsDialog::methodItems() {
    return {QStringLiteral("RC4 40 位"), QStringLiteral("RC4 128 位"), QStringLiteral("AES 128 位"),
            QStringLiteral("AES 256 位")};
}

// The 40-bit method offers two printing entries and the other methods three, so the printing
// positions mean different levels depending on the method.
QStringList SaveOptionsDialog::printingItems(int method) {
    if (method == kMethod40) return {QStringLiteral("不允许"), QStringLiteral("高分辨率")};
    return {QStringLiteral("不允许"), QStringLiteral("低分辨率"), QStringLiteral("高分辨率")};
}

QStringList SaveOptionsDialog::changesItems(int method) {
    if (method == kMethod40)
        return {QStringLiteral("不允许"), QStringLiteral("注释、填写表单域和签署现有的签名域"),
                QStringLiteral("设置页面布局、填写表单域和签署现有的签名域"),
                QStringLiteral("除提取页面外的所有更改")};
    return {QStringLiteral("不允许"), QStringLiteral("插入、删除和旋转页面"),
            QStringLiteral("填写表单域和签署现有的签名域"),
            QStringLiteral("注释、填写表单域和签署现有的签名域"), QStringLiteral("除提取页面外的所有更改")};
}

// Maps a position in changesItems(method) to permission bits. The two lists differ, so the same
// position means different bits: position 3 is annotations plus form filling for the 128-bit and
// AES methods, but editing, annotations, filling and assembly for 40-bit. Position 0 and any
// unknown position give 0.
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

// For 40-bit, the copy box's caption also covers screen-reader access, because methodChanged hides
// the separate access box for that method.
QString SaveOptionsDialog::copyCaption(int method) {
    return method == kMethod40 ? QStringLiteral("允许复制文本、图像和其他内容，并允许视障人士的读屏设备访问")
                               : QStringLiteral("允许复制文本、图像和其他内容");
}

SaveOptionsDialog::SaveOptionsDialog(viewer::DocumentSource* document, viewer::DesktopServices* desktop,
                                     QWidget* parent)
    : QDialog(parent), m_document(document), m_desktop(desktop) {
    // Builds both tabs before the buttons, because the defaults below and validateSignatureInfo
    // need every control to exist.
    setObjectName(QStringLiteral("TfrmSaveDialogForm"));
    setWindowTitle(QStringLiteral("保存选项"));
    auto* layout = new QVBoxLayout(this);
    // SetFixedSize makes the dialog take its layout's size hint, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("lcMain"));
    auto* security = new QWidget;
    security->setObjectName(QStringLiteral("tbsSecurity"));
    auto* signature = new QWidget;
    signature->setObjectName(QStringLiteral("tbsSignature"));
    m_tabs->addTab(security, QStringLiteral("安全(&S)"));
    m_tabs->addTab(signature, QStringLiteral("签名(&I)"));
    layout->addWidget(m_tabs);
    buildSecurityTab(security);
    buildSignatureTab(signature);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("确定(&O)"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SaveOptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SaveOptionsDialog::reject);
    layout->addWidget(buttons);

    m_tabs->setCurrentIndex(0);
    m_method->setCurrentIndex(kMethodAes256);
    // Called directly, so the item lists match the method even if setting the index emitted no
    // change.
    methodChanged();
    m_printing->setCurrentIndex(0);
    m_changes->setCurrentIndex(0);
    m_securitySettings->setChecked(false);
    // The default prompt returns false when cancelled and leaves the password untouched.
    // setPasswordPrompt can replace it.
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
    // Every security control lives inside this checkable group box, so unchecking the box disables
    // all of them.
    m_securitySettings = new QGroupBox(QStringLiteral("安全设置"), page);
    m_securitySettings->setObjectName(QStringLiteral("gbSecuritySettings"));
    m_securitySettings->setCheckable(true);
    pageLayout->addWidget(m_securitySettings);
    auto* settingsLayout = new QVBoxLayout(m_securitySettings);

    auto* passwords = new QGroupBox(QStringLiteral("密码"), m_securitySettings);
    auto* passwordsLayout = new QFormLayout(passwords);
    m_userPassword = passwordEdit(QStringLiteral("edUserPassword"), passwords);
    m_ownerPassword = passwordEdit(QStringLiteral("edOwnerPassword"), passwords);
    m_method = new QComboBox(passwords);
    m_method->setObjectName(QStringLiteral("cbxMethod"));
    m_method->addItems(methodItems());
    passwordsLayout->addRow(QStringLiteral("用户密码:"), m_userPassword);
    passwordsLayout->addRow(QStringLiteral("所有者密码:"), m_ownerPassword);
    passwordsLayout->addRow(QStringLiteral("加密方法:"), m_method);
    settingsLayout->addWidget(passwords);

    auto* permissions = new QGroupBox(QStringLiteral("权限"), m_securitySettings);
    auto* permissionsLayout = new QFormLayout(permissions);
    m_printing = new QComboBox(permissions);
    m_printing->setObjectName(QStringLiteral("cbPrintingAllowed"));
    m_changes = new QComboBox(permissions);
    m_changes->setObjectName(QStringLiteral("cbChangesAllowed"));
    // This box gets its caption from methodChanged, because the caption depends on the method.
    m_textAccess40 = new QCheckBox(permissions);
    m_textAccess40->setObjectName(QStringLiteral("cbEnableTextAccess40"));
    m_textAccess128 = new QCheckBox(QStringLiteral("允许视障人士的读屏设备访问文本"), permissions);
    m_textAccess128->setObjectName(QStringLiteral("cbEnableTextAccess128"));
    permissionsLayout->addRow(QStringLiteral("允许打印:"), m_printing);
    permissionsLayout->addRow(QStringLiteral("允许更改:"), m_changes);
    permissionsLayout->addRow(m_textAccess40);
    permissionsLayout->addRow(m_textAccess128);
    settingsLayout->addWidget(permissions);

    connect(m_method, &QComboBox::currentIndexChanged, this, [this] { methodChanged(); });
    // clicked fires only on user clicks and not on setChecked, so loadOptions can set the box
    // without copyClicked changing the access box.
    connect(m_textAccess40, &QCheckBox::clicked, this, [this] { copyClicked(); });
}

void SaveOptionsDialog::buildSignatureTab(QWidget* page) {
    auto* pageLayout = new QVBoxLayout(page);
    m_signatureSettings = new QGroupBox(QStringLiteral("签名设置"), page);
    m_signatureSettings->setObjectName(QStringLiteral("lgSignatureSettings"));
    m_signatureSettings->setCheckable(true);
    // Signing starts switched off; loadOptions later sets it from the document.
    m_signatureSettings->setChecked(false);
    pageLayout->addWidget(m_signatureSettings);
    auto* settingsLayout = new QVBoxLayout(m_signatureSettings);

    auto* certificate = new QGroupBox(QStringLiteral("证书(数字ID)"), m_signatureSettings);
    certificate->setObjectName(QStringLiteral("tbsSignatureCertificate"));
    auto* certificateLayout = new QVBoxLayout(certificate);
    m_fromSystemStore = new QRadioButton(QStringLiteral("使用系统存储中的证书"), certificate);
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
    storeLayout->addRow(QStringLiteral("颁发者:"), m_systemStorage);
    certificateLayout->addWidget(m_systemStorageGroup);

    // The issuer picker is a Qt::Popup frame owned by the dialog, so Qt closes it on a click
    // outside. It opens below the read-only issuer edit.
    m_systemStoragePopup = new QFrame(this, Qt::Popup);
    m_systemStoragePopup->setObjectName(QStringLiteral("systemStoragePopup"));
    auto* popupLayout = new QVBoxLayout(m_systemStoragePopup);
    popupLayout->setContentsMargins(1, 1, 1, 1);
    m_systemStorageList = new QTreeWidget(m_systemStoragePopup);
    m_systemStorageList->setObjectName(QStringLiteral("lvSystemStorage"));
    m_systemStorageList->setHeaderLabels({QStringLiteral("颁发者"), QStringLiteral("截止日期")});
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
        // The popup is at least 320 pixels wide and always 160 high. It is placed just under the
        // edit in global coordinates.
        m_systemStoragePopup->setFixedSize(std::max(m_systemStorage->width() - 2, 320), 160);
        m_systemStoragePopup->move(m_systemStorage->mapToGlobal(QPoint(1, m_systemStorage->height())));
        m_systemStoragePopup->show();
        m_systemStorageList->setFocus();
    };
    connect(dropDown, &QAction::triggered, this, togglePopup);
    // A single click and activation (a double click or Enter) both pick the row and close the
    // popup.
    connect(m_systemStorageList, &QTreeWidget::itemClicked, this, [this] { applySystemStoreSelection(); });
    connect(m_systemStorageList, &QTreeWidget::itemActivated, this, [this] { applySystemStoreSelection(); });

    m_fromFile = new QRadioButton(QStringLiteral("使用文件中的证书"), certificate);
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
    browse->setToolTip(QStringLiteral("浏览..."));
    connect(browse, &QAction::triggered, this, [this] { browseCertificateFile(); });
    // editingFinished fires on Enter and on focus loss. When the text still names the loaded
    // certificate, nothing reloads, so no second password prompt appears. Otherwise the old
    // certificate is dropped first, so a failed load leaves none.
    connect(m_certificateFileName, &QLineEdit::editingFinished, this, [this] {
        const QString text = m_certificateFileName->text();
        if (!m_fileCertificate.isNull() && m_fileCertificate.fileName == text) return;
        m_fileCertificate = {};
        loadCertificateFile(text);
        validateSignatureInfo();
    });
    connect(m_certificateFileName, &QLineEdit::textChanged, this, [this] { validateSignatureInfo(); });
    fileLayout->addRow(QStringLiteral("文件名:"), m_certificateFileName);
    certificateLayout->addWidget(m_fileNameItem);
    m_viewCertificate = new QPushButton(QStringLiteral("查看证书..."), certificate);
    m_viewCertificate->setObjectName(QStringLiteral("btnSignatureViewCertificate"));
    auto* viewRow = new QHBoxLayout;
    viewRow->addStretch();
    viewRow->addWidget(m_viewCertificate);
    certificateLayout->addLayout(viewRow);
    connect(m_viewCertificate, &QPushButton::clicked, this, [this] { viewCertificate(); });
    settingsLayout->addWidget(certificate);

    auto* details = new QGroupBox(QStringLiteral("详细信息"), m_signatureSettings);
    details->setObjectName(QStringLiteral("tbsSignatureDetails"));
    auto* detailsLayout = new QFormLayout(details);
    m_reason = new QLineEdit(details);
    m_reason->setObjectName(QStringLiteral("teSignatureReason"));
    m_location = new QLineEdit(details);
    m_location->setObjectName(QStringLiteral("teSignatureLocation"));
    m_contactInfo = new QLineEdit(details);
    m_contactInfo->setObjectName(QStringLiteral("teSignatureContactInfo"));
    detailsLayout->addRow(QStringLiteral("原因:"), m_reason);
    detailsLayout->addRow(QStringLiteral("位置:"), m_location);
    detailsLayout->addRow(QStringLiteral("联系信息:"), m_contactInfo);
    settingsLayout->addWidget(details);
    // Each detail edit revalidates, so OK follows the required fields while the user types.
    for (QLineEdit* edit : {m_reason, m_location, m_contactInfo})
        connect(edit, &QLineEdit::textChanged, this, [this] { validateSignatureInfo(); });

    // Both radios and the box itself lead to sourceChanged, which enables only the active source's
    // controls.
    connect(m_fromSystemStore, &QRadioButton::toggled, this, [this] { sourceChanged(); });
    connect(m_fromFile, &QRadioButton::toggled, this, [this] { sourceChanged(); });
    connect(m_signatureSettings, &QGroupBox::toggled, this, [this] { sourceChanged(); });
}

void SaveOptionsDialog::methodChanged() {
    // A negative index (an empty combo) counts as AES-256.
    const int method = m_method->currentIndex() < 0 ? kMethodAes256 : m_method->currentIndex();
    // Positions, not meanings, are kept.
    for (auto [box, items] :
         {std::pair{m_printing, printingItems(method)}, std::pair{m_changes, changesItems(method)}}) {
        // The old position is kept and clamped to the new list, under a QSignalBlocker so that
        // clear and addItems emit no index changes. For example, changes position 4 becomes 3 when
        // switching to 40-bit, which has only positions 0 to 3, and printing position 2 becomes 1.
        const int previous = box->currentIndex();
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(std::clamp(previous, 0, int(items.size()) - 1));
    }
    m_textAccess40->setText(copyCaption(method));
    m_textAccess128->setVisible(method != kMethod40);
}

// Checking copy forces access on and locks it. Unchecking copy unlocks access but leaves it
// checked.
void SaveOptionsDialog::copyClicked() {
    // Copying always brings screen-reader access with it.
    m_textAccess128->setChecked(true);
    m_textAccess128->setEnabled(!m_textAccess40->isChecked());
}

void SaveOptionsDialog::loadOptions() {
    const viewer::SecurityOptions security = m_document->securityOptions();
    // The method is set first and methodChanged rebuilds the lists before any position is chosen,
    // because the positions depend on the method.
    m_method->setCurrentIndex(std::clamp(int(security.algorithm), kMethod40, kMethodAes256));
    methodChanged();
    m_ownerPassword->setText(security.ownerPassword);
    m_userPassword->setText(security.userPassword);
    m_securitySettings->setChecked(security.enabled);
    const Permissions p = security.permissions;
    // High resolution takes priority over plain printing. The min caps position 2 at the last
    // index, which is 1 for 40-bit.
    int printing = (p & permissionBit(Permission::PrintHighResolution)) ? 2
                   : (p & permissionBit(Permission::Print))             ? 1
                                                                        : 0;
    m_printing->setCurrentIndex(std::min(printing, m_printing->count() - 1));
    // The printing, access and copy bits are removed in turn, so that only change bits remain for
    // matching against changesPermissions.
    Permissions rest =
        p & ~(permissionBit(Permission::Print) | permissionBit(Permission::PrintHighResolution));
    m_textAccess128->setChecked(rest & permissionBit(Permission::ExtractContent));
    rest &= ~permissionBit(Permission::ExtractContent);
    m_textAccess40->setChecked(rest & permissionBit(Permission::CopyContent));
    rest &= ~permissionBit(Permission::CopyContent);
    const int method = m_method->currentIndex();
    int changes = 0;
    // Scans from the widest position down and takes the first position whose bits are all present.
    // For example, for AES with AssembleDocument and FillFields set, positions 4 and 3 lack bits
    // and position 2 matches. Bits that fit no position give 0.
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
        // The lock count is raised around setText; while it is raised, loadCertificateFile returns
        // at once, so filling the field cannot start a load.
        ++m_certificateVerificationLockCount;
        m_fileCertificate = m_userCertificate;
        m_certificateFileName->setText(m_userCertificate.fileName);
        --m_certificateVerificationLockCount;
    }
    fillSystemStore();
    // Setting the box and a radio may emit toggled. sourceChanged still runs once at the end in
    // case nothing changed.
    m_signatureSettings->setChecked(signature.enabled);
    if (m_certificateFileName->text().isEmpty())
        m_fromSystemStore->setChecked(true);
    else
        m_fromFile->setChecked(true);
    sourceChanged();
}

void SaveOptionsDialog::fillSystemStore() {
    // The document's own certificate is matched by serial number, ignoring case. If the store
    // lacks it, it is put first. Only certificates that canSign are listed, and the selection is
    // translated to the filtered list. For example, store [A (cannot sign), U, B] with U as the
    // document's certificate gives list [U, B] with row 0 selected. Without a match the first row
    // is selected, and an empty list selects nothing.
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
        // The expiry is shown as a local date in the system's short format.
        item->setText(1, QLocale::system().toString(c.validTo.toLocalTime().date(), QLocale::ShortFormat));
    }
    if (selected < 0 && !m_certificateList.isEmpty()) selected = 0;
    if (selected >= 0) m_systemStorageList->setCurrentItem(m_systemStorageList->topLevelItem(selected));
    applySystemStoreSelection();
}

void SaveOptionsDialog::applySystemStoreSelection() {
    // A row outside the list keeps the previous m_systemCertificate. The popup closes either way.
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
    // The active radio decides which of the two certificates counts, so switching source never
    // loses the other choice.
    return m_fromSystemStore->isChecked() ? m_systemCertificate : m_fileCertificate;
}

void SaveOptionsDialog::validateSignatureInfo() {
    // View is enabled when there is something to view. OK requires the three details and a
    // certificate only while signing is switched on.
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
    // Without desktop services nothing is asked. A cancelled chooser (an empty path) keeps the
    // current certificate.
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
    // Returns with nothing changed while the lock is raised, for an empty name, after a warning
    // for an invalid or absent file, or when the prompt is cancelled or missing.
    if (m_certificateVerificationLockCount > 0 || fileName.isEmpty()) return;
    if (!validFileName(fileName) || !QFileInfo(fileName).isFile()) {
        warn(QStringLiteral("无效文件名\"%1\"").arg(fileName));
        return;
    }
    QString password;
    if (!m_prompt || !m_prompt(this, password)) return;
    // The lock is held while loading, so text changes made during the load cannot start another
    // load.
    ++m_certificateVerificationLockCount;
    try {
        // Only a successful load stores the certificate along with its file name. On
        // CertificateError, m_fileCertificate keeps whatever the caller left, which is empty when
        // the caller cleared it.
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
    // A file name typed but not yet loaded is loaded first, which may ask for a password. Nothing
    // is shown when no certificate results.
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
    // A certificate that cannot sign is refused with the viewer's text, before either option set
    // is touched.
    if (!signature.certificate.isNull() && !signature.certificate.canSign()) {
        warn(viewer::certificateRefusalText(signature.certificate));
        return false;
    }

    viewer::SecurityOptions security = m_document->securityOptions();
    // Without the right to change security, the document's own security options are written back
    // unchanged.
    if (m_document->canChangeSecurity()) {
        security.enabled = m_securitySettings->isChecked();
        const int method = m_method->currentIndex();
        security.algorithm = viewer::EncryptionAlgorithm(std::clamp(method, kMethod40, kMethodAes256));
        Permissions p = 0;
        // Printing position 1 sets Print, and position 2 also adds PrintHighResolution.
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
        // Signature options go first because they can throw. On CertificateError the security
        // options are not applied and the dialog stays open.
        m_document->setSignatureOptions(signature);
    } catch (const viewer::CertificateError& error) {
        warn(QString::fromUtf8(error.what()));
        return false;
    }
    m_document->setSecurityOptions(security);
    return true;
}

void SaveOptionsDialog::accept() {
    // With signing on, a file source needs a loaded certificate and a store source needs a picked
    // one. If either is missing, a warning is shown and the dialog stays open.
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
    // The prompt is replaced before loadOptions, so every later password request goes through it.
    // The function returns true only after storeOptions succeeded and the dialog was accepted.
    if (prompt) dialog.setPasswordPrompt(prompt);
    dialog.loadOptions();
    return dialog.exec() == QDialog::Accepted;
}

CertificateViewer::CertificateViewer(const CertificateInfo& c, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("certificateViewer"));
    setWindowTitle(QStringLiteral("证书"));
    static const char* const usageNames[] = {"数字签名", "不可否认", "密钥加密", "数据加密",
                                             "密钥协商", "证书签名", "CRL 签名"};
    QStringList usage;
    // Indices 0 to 6 of KeyUsage are checked against the seven names in order. A certificate with
    // none of them shows a placeholder instead.
    for (int i = 0; i < 7; ++i)
        if (c.hasKeyUsage(viewer::KeyUsage(i))) usage << QString::fromUtf8(usageNames[i]);
    // A certificate that expired before the current UTC time gets a marker after its end date.
    // Both dates are shown in UTC.
    const QString now = QDateTime::currentDateTimeUtc() > c.validTo ? QStringLiteral(" (已过期)") : QString();
    const QString dateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'");
    m_fields = {
        {QStringLiteral("颁发给"), c.subject},
        {QStringLiteral("颁发者"), c.issuer},
        {QStringLiteral("序列号"), c.serialNumber},
        {QStringLiteral("有效期从"), c.validFrom.toUTC().toString(dateFormat)},
        {QStringLiteral("有效期到"), c.validTo.toUTC().toString(dateFormat) + now},
        {QStringLiteral("版本"), QStringLiteral("V%1").arg(c.version)},
        {QStringLiteral("公钥算法"), c.publicKeyAlgorithm},
        {QStringLiteral("签名算法"), c.signatureAlgorithm},
        {QStringLiteral("密钥用法"),
         usage.isEmpty() ? QStringLiteral("(无)") : usage.join(QStringLiteral(", "))},
        {QStringLiteral("私钥"), c.hasPrivateKey ? QStringLiteral("有") : QStringLiteral("无")},
        {QStringLiteral("文件"), c.fileName},
    };
    auto* layout = new QFormLayout(this);
    for (const auto& [name, value] : m_fields) {
        auto* label = new QLabel(value, this);
        // The values can be selected with the mouse for copying, but cannot be edited.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addRow(name + QStringLiteral(":"), label);
    }
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

} // namespace app
