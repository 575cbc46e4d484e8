/*
 * Builds the modal password prompt and the eye icon of its reveal button. ask() creates a dialog
 * for the given attempt number, centres it over the parent's top-level window and runs it modally.
 * It then hands the typed text back as UTF-8. The warning label shows from the second attempt on,
 * and the checkable reveal button switches the edit between hidden and normal echo.
 */
#include "viewer/pageview/PasswordDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace viewer {

namespace {

// The engine's word for a wrong password, also shown when all attempts have failed.
const char* const kWrongPassword = "提供的密码不正确.";

} // namespace

QIcon PasswordDialog::revealIcon(const QColor& color) {
    // Drawn rather than taken from a font: a glyph the fonts lack shows as an empty box.
    QIcon icon;
    // Two pixmaps of 16 and 32 pixels; QIcon picks the closer size when the icon is drawn.
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The drawing is laid out on a 16-unit grid and scaled by s, so the 32-pixel pixmap is the
        // same eye at twice the size.
        const double s = size / 16.0;
        QPainterPath eye;
        eye.moveTo(1 * s, 8 * s);
        // Two quadratic curves between (1,8) and (15,8), bulging up and down, form the outline;
        // the filled circle at (8,8) is the pupil.
        eye.quadTo(8 * s, 1 * s, 15 * s, 8 * s);
        eye.quadTo(8 * s, 15 * s, 1 * s, 8 * s);
        painter.setPen(QPen(color, 1.3 * s));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(eye);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(8 * s, 8 * s), 2.4 * s, 2.4 * s);
        // Painting is ended before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

PasswordDialog::PasswordDialog(QWidget* parent, int attempt) : QDialog(parent) {
    setObjectName(QStringLiteral("PdfViewerPasswordDialogForm"));
    setWindowTitle(QStringLiteral("输入密码"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("此文档受密码保护.输入有效的用户或所有者密码以打开它."), this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);

    // Why the prompt is back: the password given before did not open the document.
    m_wrong = new QLabel(QString::fromUtf8(kWrongPassword), this);
    m_wrong->setObjectName(QStringLiteral("lblWrongPassword"));
    m_wrong->setTextFormat(Qt::PlainText);
    QPalette warning = m_wrong->palette();
    warning.setColor(QPalette::WindowText, QColor(0xC0, 0x20, 0x20));
    m_wrong->setPalette(warning);
    // The first prompt shows no warning; any later attempt does.
    m_wrong->setVisible(attempt > 1);
    layout->addWidget(m_wrong);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("密码:"), this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edPassword"));
    m_edit->setEchoMode(QLineEdit::Password);
    row->addWidget(m_edit, 1);
    auto* reveal = new QToolButton(this);
    reveal->setObjectName(QStringLiteral("btnRevealPassword"));
    // Drawn in the palette's button text colour as it is when the dialog is built.
    reveal->setIcon(revealIcon(palette().color(QPalette::ButtonText)));
    reveal->setToolTip(QStringLiteral("显示密码"));
    reveal->setCheckable(true);
    connect(reveal, &QToolButton::toggled, this,
            [this](bool on) { m_edit->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    row->addWidget(reveal);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString PasswordDialog::password() const {
    return m_edit->text();
}

bool PasswordDialog::ask(QWidget* parent, int attempt, std::string& passwordUtf8) {
    PasswordDialog dialog(parent, attempt);
    if (parent) {
        // Centred over the window it belongs to, wherever the window manager would put it.
        const QSize size = dialog.sizeHint().expandedTo(dialog.minimumSizeHint());
        dialog.resize(size);
        // frameGeometry includes the window's frame, so the dialog centres on the whole window.
        const QRect area = parent->window()->frameGeometry();
        dialog.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    // toStdString encodes as UTF-8. On cancel, passwordUtf8 is left unchanged.
    passwordUtf8 = dialog.password().toStdString();
    return true;
}

} // namespace viewer
