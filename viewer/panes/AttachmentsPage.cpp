/*
 * Lists the document's embedded files. refreshList reads host()->document()->attachments(), pairs
 * each entry with its index in the document, sorts by name and builds one list item per row. List
 * rows therefore map back to document indices only through attachmentIndex. After documentCleared
 * the list is empty until it is read again, either by hasContent or by documentLoaded. Opening and
 * saving go through runCommand, which turns std::exception failures into a reported error.
 */
#include "viewer/panes/AttachmentsPage.h"
#include "viewer/base/AttachmentSizeText.h"

#include "viewer/panes/PaneGlyphs.h"

#include <QFileIconProvider>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeDatabase>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace viewer {

namespace {

// The icon side in pixels at 96 dpi, scaled up on denser screens.
constexpr int kIconSize = 32; // at 96 dpi

QIcon iconForName(const QString& fileName) {
    // Function-local statics: built on first use and shared by every later call.
    static QMimeDatabase mimeTypes;
    static QFileIconProvider provider;
    // Only the name's extension is matched, since there is no file content to inspect. The icon
    // falls back from the type's theme icon to its generic icon, then to a plain file icon.
    const QMimeType type = mimeTypes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) icon = provider.icon(QFileIconProvider::File);
    return icon;
}

} // namespace

AttachmentsPage::AttachmentsPage(PaneHost* host, QWidget* parent)
    : NavigationPanePage(NavigationPageKind::Attachments, QStringLiteral("附件"),
                         QStringLiteral("PDFVIEWER_ATTACHMENTSBUTTON"), host, parent) {
    setObjectName(QStringLiteral("attachmentsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("attachmentsList"));
    m_list->setViewMode(QListView::ListMode);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Example: at 144 dpi the side is 32 × 1.5 + 0.5, which gives 48. Below 96 dpi, std::max keeps
    // it at 32.
    const int iconSize = int(kIconSize * std::max(1.0, logicalDpiX() / 96.0) + 0.5);
    m_list->setIconSize(QSize(iconSize, iconSize));
    // The filter lets Enter, Return and Space open the current attachment.
    m_list->installEventFilter(this);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { openAttachment(); });
    connect(m_list, &QWidget::customContextMenuRequested, this, &AttachmentsPage::showPopup);
}

void AttachmentsPage::documentLoaded() {
    // Clears first so that refreshList starts from an empty state, then reads the new document's
    // list at once.
    documentCleared();
    refreshList();
}

void AttachmentsPage::documentCleared() {
    m_list->clear();
    m_entries.clear();
    m_read = false;
}

bool AttachmentsPage::hasContent() {
    // Reads lazily: the first call after documentCleared builds the list.
    if (!m_read) refreshList();
    return !m_entries.empty();
}

void AttachmentsPage::refreshList() {
    m_list->clear();
    m_entries.clear();
    // The list is marked read before the document check, so with no document hasContent does not
    // retry until documentCleared.
    m_read = true;
    if (!host()->isDocumentLoaded()) return;
    // A list that cannot be read shows no attachments.
    const std::vector<AttachmentEntry> entries = host()->document()->attachments();
    for (size_t i = 0; i < entries.size(); ++i)
        m_entries.push_back({int(i), entries[i]});
    // Ordinal, case-sensitive order of the names; equal names keep the document's order.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const Row& a, const Row& b) {
        return QString::compare(a.entry.fileName, b.entry.fileName, Qt::CaseSensitive) < 0;
    });
    for (size_t row = 0; row < m_entries.size(); ++row) {
        const AttachmentEntry& entry = m_entries[row].entry;
        auto* item = new QListWidgetItem(iconForName(entry.fileName), entry.fileName, m_list);
        // Tool tips are rich text when they look like it: the document's words are escaped.
        item->setToolTip(Qt::convertFromPlainText(hintText(int(row)), Qt::WhiteSpacePre));
    }
}

int AttachmentsPage::attachmentIndex(int row) const {
    // Returns -1 for any row outside the list, including the -1 that currentRow gives when no row
    // is current.
    return row >= 0 && row < int(m_entries.size()) ? m_entries[size_t(row)].index : -1;
}

QString AttachmentsPage::sizeText(qint64 size) {
    return attachmentSizeText(size);
}

QString AttachmentsPage::hintText(int row) const {
    if (row < 0 || row >= int(m_entries.size())) return {};
    const AttachmentEntry& entry = m_entries[size_t(row)].entry;
    QStringList lines;
    if (!entry.fileName.isEmpty()) lines << QStringLiteral("名称: ") + entry.fileName;
    if (!entry.description.isEmpty()) lines << QStringLiteral("说明:") + entry.description;
    if (entry.modified.isValid())
        lines << QStringLiteral("修改: ") +
                     QLocale().toString(entry.modified.toLocalTime(), QLocale::ShortFormat);
    const QString size = sizeText(entry.size);
    // A size line appears only when sizeText returns text.
    if (!size.isEmpty()) lines << QStringLiteral("大小: ") + size;
    return lines.join(QLatin1Char('\n'));
}

// command is a PaneHost member function, called with the document index, not the list row.
void AttachmentsPage::runCommand(void (PaneHost::*command)(int)) {
    const int index = attachmentIndex(m_list->currentRow());
    if (index < 0) return;
    QString message;
    try {
        (host()->*command)(index);
        return;
    } catch (const std::bad_alloc&) {
        // Running out of memory is rethrown rather than shown. Exceptions not derived from
        // std::exception pass through untouched.
        throw;
    } catch (const std::exception& error) {
        // The document's data cannot be read, or the file cannot be written: the user is told.
        message = QString::fromUtf8(error.what());
    }
    // Reached only when the command threw. The error is reported after the catch block has
    // finished.
    host()->reportError(message);
}

void AttachmentsPage::openAttachment() {
    runCommand(&PaneHost::openAttachment);
}

void AttachmentsPage::saveAttachment() {
    runCommand(&PaneHost::saveAttachment);
}

void AttachmentsPage::fillPopupMenu(QMenu& menu) {
    connect(menu.addAction(paneGlyph(QStringLiteral("PDFVIEWER_ATTACHMENTOPENBUTTON")),
                           QStringLiteral("打开文件")),
            &QAction::triggered, this, &AttachmentsPage::openAttachment);
    connect(menu.addAction(paneGlyph(QStringLiteral("PDFVIEWER_ATTACHMENTSAVEBUTTON")),
                           QStringLiteral("将嵌入文件保存到磁盘...")),
            &QAction::triggered, this, &AttachmentsPage::saveAttachment);
}

void AttachmentsPage::showPopup(const QPoint& position) {
    // A right click on an item makes it current first. On empty space, the existing current row is
    // used, and with none no menu opens.
    if (QListWidgetItem* item = m_list->itemAt(position)) m_list->setCurrentItem(item);
    if (m_list->currentRow() < 0) return;
    QMenu menu(this);
    fillPopupMenu(menu);
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

bool AttachmentsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            openAttachment();
            return true;
        }
    }
    // All other events get the base page's handling.
    return NavigationPanePage::eventFilter(watched, event);
}

} // namespace viewer
