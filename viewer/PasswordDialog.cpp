/*
 * Builds a modal password prompt: a wrapped explanation, a masked line edit with a checkable
 * button that reveals it, and accept and cancel buttons. ask() is the usual entry point: it runs
 * the dialog on the stack and, only when it is accepted, writes the entered text into the caller's
 * string as UTF-8.
 */
#include "viewer/PasswordDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace viewer {

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PdfViewerPasswordDialogForm"));
    setWindowTitle(QStringLiteral("输入密码"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("此文档受密码保护.输入有效的用户或所有者密码以打开它."), this);
    // Plain text, so the message is never interpreted as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("密码:"), this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edPassword"));
    m_edit->setEchoMode(QLineEdit::Password);
    row->addWidget(m_edit, 1);
    auto* reveal = new QToolButton(this);
    reveal->setObjectName(QStringLiteral("btnRevealPassword"));
    reveal->setText(QStringLiteral("👁"));
    reveal->setCheckable(true);
    // Each toggle switches the echo mode both ways, so unchecking the button masks the password
    // again.
    connect(reveal, &QToolButton::toggled, this,
            [this](bool on) { m_edit->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    row->addWidget(reveal);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(this);
    // The default button, so pressing Enter in the line edit accepts the dialog.
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString PasswordDialog::password() const {
    return m_edit->text();
}

bool PasswordDialog::ask(QWidget* parent, std::string& passwordUtf8) {
    PasswordDialog dialog(parent);
    // On cancel the caller's string is left as it was.
    if (dialog.exec() != QDialog::Accepted) return false;
    // toStdString converts to UTF-8, the encoding the out parameter carries.
    passwordUtf8 = dialog.password().toStdString();
    return true;
}

} // namespace viewer
