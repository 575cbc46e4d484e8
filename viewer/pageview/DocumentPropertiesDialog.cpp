/*
 * Builds the properties dialog from a DocumentSource read once in the constructor. It holds three
 * group boxes of caption and value rows, and each value is a selectable plain-text label whose
 * object name lets value() find it. The static formatters turn the file size, dates and page size
 * into the shown text. The location row keeps the native folder path in m_folder and shows an
 * elided copy of it. An event filter on that label opens the folder through DesktopServices on a
 * left-button release.
 */
#include "viewer/pageview/DocumentPropertiesDialog.h"

#include "viewer/base/AttachmentSizeText.h"
#include "viewer/pageview/DesktopServices.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace viewer {

namespace {

// "##0.#": at most one decimal, none when it is zero.
QString oneDecimal(double value) {
    // Rounds to one decimal and drops a trailing ".0": 8.5 stays "8.5", 11.0 becomes "11", and
    // 8.49 becomes "8.5".
    QString text = QString::number(value, 'f', 1);
    if (text.endsWith(QStringLiteral(".0"))) text.chop(2);
    return text;
}

} // namespace

QString DocumentPropertiesDialog::fileSizeText(qint64 bytes, const QLocale& locale) {
    // The first part comes from attachmentSizeText; the byte count in parentheses uses the
    // locale's digit grouping.
    return attachmentSizeText(bytes) + QStringLiteral(" (") + locale.toString(bytes) +
           QStringLiteral(" 字节)");
}

QString DocumentPropertiesDialog::dateText(const QDateTime& date, const QLocale& locale) {
    if (!date.isValid()) return {};
    QString text = locale.toString(date.date(), QLocale::ShortFormat);
    // A time of exactly midnight is taken as no time, so only the date is shown.
    if (date.time() != QTime(0, 0))
        text += QStringLiteral(" ") + locale.toString(date.time(), QLocale::ShortFormat);
    return text;
}

QString DocumentPropertiesDialog::pageSizeText(const QSizeF& size) {
    // PDF units are 1/72 inch, so a 612 x 792 page gives "8.5 x 11 英寸".
    return QStringLiteral("%1 x %2 %3")
        .arg(oneDecimal(size.width() / 72.0), oneDecimal(size.height() / 72.0), QStringLiteral("英寸"));
}

DocumentPropertiesDialog::DocumentPropertiesDialog(DocumentSource& document, int currentPage,
                                                   DesktopServices* desktop, QWidget* parent)
    : QDialog(parent), m_desktop(desktop) {
    setObjectName(QStringLiteral("PdfViewerDocumentPropertiesDialogForm"));
    setWindowTitle(QStringLiteral("文档属性"));
    // Read once; the labels are filled from this copy and do not follow later changes of the
    // document.
    const DocumentProperties p = document.properties();
    const QLocale locale;
    const QFileInfo file(document.fileName());
    auto* layout = new QVBoxLayout(this);

    auto group = [&](const char* name, const char* caption) {
        auto* box = new QGroupBox(QString::fromUtf8(caption), this);
        box->setObjectName(QString::fromLatin1(name));
        layout->addWidget(box);
        return new QFormLayout(box);
    };
    QFormLayout* description = group("lgDescription", "说明");
    addRow(description, QStringLiteral("lbFile"), QStringLiteral("文件:"), file.fileName());
    addRow(description, QStringLiteral("lbTitle"), QStringLiteral("标题:"), p.title);
    addRow(description, QStringLiteral("lbAuthor"), QStringLiteral("作者:"), p.author);
    addRow(description, QStringLiteral("lbSubject"), QStringLiteral("主题:"), p.subject);
    addRow(description, QStringLiteral("lbKeywords"), QStringLiteral("关键词:"), p.keywords);

    QFormLayout* revision = group("lgRevision", "修订");
    addRow(revision, QStringLiteral("lbCreated"), QStringLiteral("创建:"), dateText(p.created, locale));
    addRow(revision, QStringLiteral("lbModified"), QStringLiteral("修改:"), dateText(p.modified, locale));
    addRow(revision, QStringLiteral("lbApplication"), QStringLiteral("应用程序:"), p.creator);

    QFormLayout* advanced = group("lgAdvanced", "高级");
    addRow(advanced, QStringLiteral("lbProducer"), QStringLiteral("制作人:"), p.producer);
    addRow(advanced, QStringLiteral("lbVersion"), QStringLiteral("版本:"), p.version);
    // m_folder keeps the native form without a trailing separator, for opening. The shown text
    // gets a separator so it reads as a folder.
    m_folder = QDir::toNativeSeparators(file.absolutePath());
    QString shown = m_folder;
    if (!shown.endsWith(QDir::separator())) shown += QDir::separator();
    m_location = addRow(advanced, QStringLiteral("lbLocation"), QStringLiteral("地点:"), shown);
    m_location->setCursor(Qt::PointingHandCursor);
    m_location->setToolTip(shown);
    m_location->setMaximumWidth(360);
    // Replaces the text addRow set with a copy elided to the same 360 pixels as the maximum width,
    // in the label's own font; the tool tip keeps the full path.
    m_location->setText(m_location->fontMetrics().elidedText(shown, Qt::ElideRight, 360));
    // Installed on the label itself, so eventFilter recognises its clicks by comparing watched
    // with m_location.
    m_location->installEventFilter(this);
    addRow(advanced, QStringLiteral("lbFileSize"), QStringLiteral("文件大小:"),
           fileSizeText(p.fileSize, locale));
    addRow(advanced, QStringLiteral("lbPageCount"), QStringLiteral("页数:"),
           QString::number(document.pageCount()));
    addRow(advanced, QStringLiteral("lbPageSize"), QStringLiteral("页面大小:"),
           pageSizeText(document.pageSize(currentPage)));
    addRow(advanced, QStringLiteral("lbEncryption"), QStringLiteral("加密:"),
           p.encrypted ? (p.encryption.isEmpty() ? QStringLiteral("是") : p.encryption)
                       : QStringLiteral("无"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    // Only an accept button is offered; the dialog closes through accept.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QLabel* DocumentPropertiesDialog::addRow(QFormLayout* form, const QString& name, const QString& caption,
                                         const QString& text) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText); // what the document says is never markup
    // Selectable but not editable, so values can be copied.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(text);
    auto* captionLabel = new QLabel(caption, this);
    // The caption's name swaps the first two characters of the value's name for "li": lbTitle
    // gives liTitle. Every name passed in therefore needs a two-character prefix.
    captionLabel->setObjectName(QStringLiteral("li") + name.mid(2));
    form->addRow(captionLabel, label);
    return label;
}

QLabel* DocumentPropertiesDialog::value(const QString& name) const {
    // Searches all descendants by object name; an unknown name gives null.
    return findChild<QLabel*>(name);
}

bool DocumentPropertiesDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_location && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The folder goes back to '/' separators for QUrl. Without a desktop the click is still
        // consumed and nothing opens.
        if (m_desktop) m_desktop->openUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(m_folder)));
        return true;
    }
    // Every other event and object goes to the base filter.
    return QDialog::eventFilter(watched, event);
}

} // namespace viewer
