// The viewer's side of the navigation pane: its place beside the page view, its options, and
// opening and saving the document's attachments.
#include "viewer/engine/AttachmentFileName.h"
#include "viewer/pageview/DesktopServices.h"
#include "viewer/pageview/PdfViewer.h"
#include "viewer/panes/NavigationPane.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <stdexcept>

namespace viewer {

namespace {

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed open, a
// short write or a failed commit throws with the file's error text and leaves any earlier file at
// the path as it was.
void writeFile(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}

} // namespace

// The pane sits over the left edge of the contents rect at the width it asks for, and the viewport
// is pushed right by the same margin so pages are not hidden under it; a width of zero hides the
// pane and removes the margin.
void PdfViewer::layoutNavigationPane() {
    if (!m_navigationPane) return;
    const QRect area = contentsRect();
    const int width = m_navigationPane->requiredWidth(area.width());
    if (width > 0) {
        m_navigationPane->setGeometry(area.left(), area.top(), width, area.height());
        m_navigationPane->show();
        m_navigationPane->raise();
    } else {
        m_navigationPane->hide();
    }
    // Scroll bar policies are saved only on the switch into the maximized state and restored only
    // on the switch out, so repeated layouts while maximized never overwrite the saved values with
    // AlwaysOff.
    const bool maximized = width > 0 && width >= area.width();
    if (maximized != m_paneMaximized) {
        m_paneMaximized = maximized;
        if (maximized) {
            m_savedScrollBarPolicies[0] = horizontalScrollBarPolicy();
            m_savedScrollBarPolicies[1] = verticalScrollBarPolicy();
            setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        } else {
            setHorizontalScrollBarPolicy(m_savedScrollBarPolicies[0]);
            setVerticalScrollBarPolicy(m_savedScrollBarPolicies[1]);
        }
    }
    m_paneScrollBarSpacer->setFixedWidth(maximized ? 0 : width);
    if (viewportMargins().left() != width) setViewportMargins(width, 0, 0, 0);
}

NavigationPaneOptions PdfViewer::optionsNavigationPane() const {
    return m_navigationPane->options();
}

void PdfViewer::setOptionsNavigationPane(const NavigationPaneOptions& options) {
    m_navigationPane->setOptions(options);
}

// A function-local static, built on first use, serves whenever no desktop services are set in
// m_desktop.
DesktopServices* PdfViewer::desktopServices() const {
    static SystemDesktopServices system;
    return m_desktop ? m_desktop : &system;
}

// Empty until openAttachment first creates the temporary folder.
QString PdfViewer::attachmentFolder() const {
    return m_attachmentFolder ? m_attachmentFolder->path() : QString();
}

// Throws std::runtime_error without a document and std::out_of_range for an index outside the
// attachment list; the list is fetched whole just to check the index and read the name.
AttachmentInfo PdfViewer::attachmentInfo(int index) const {
    if (!m_document) throw std::runtime_error("No document is loaded.");
    const std::vector<AttachmentEntry> entries = m_document->attachments();
    if (index < 0 || index >= int(entries.size())) throw std::out_of_range("No such attachment.");
    AttachmentInfo info;
    info.fileName = entries[size_t(index)].fileName;
    info.data = m_document->attachmentData(index);
    return info;
}

void PdfViewer::openAttachment(int index) {
    const AttachmentInfo info = attachmentInfo(index);
    bool handled = false;
    // A receiver that sets *handled to true during the emit takes over the opening, and nothing is
    // written to disk.
    emit attachmentOpen(info, &handled);
    if (handled) return;
    if (!m_attachmentFolder) {
        // The folder is made once, on the first attachment opened, and reused for later ones;
        // QTemporaryDir replaces XXXXXX with a unique suffix and by default deletes the folder and
        // its contents when destroyed.
        auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/calvpdf-XXXXXX"));
        if (!folder->isValid()) throw std::runtime_error("Cannot create temp directory");
        m_attachmentFolder = std::move(folder);
    }
    // Only the name's last part is used, so the file always lands inside the folder.
    const QString path = QDir(m_attachmentFolder->path()).filePath(attachmentFileName(info.fileName));
    writeFile(path, info.data); // an earlier file of the same name is replaced
    desktopServices()->openUrl(QUrl::fromLocalFile(path));
}

void PdfViewer::saveAttachment(int index) {
    const AttachmentInfo info = attachmentInfo(index);
    bool handled = false;
    emit attachmentSave(info, &handled);
    if (handled) return;
    // The dialog proposes the name reduced by attachmentFileName; an empty answer means the dialog
    // was cancelled, and nothing is written.
    const QString chosen =
        desktopServices()->chooseSaveFile(window(), QStringLiteral("将嵌入文件保存到磁盘"),
                                          attachmentFileName(info.fileName), allFilesFilter());
    if (chosen.isEmpty()) return;
    const QFileInfo target(chosen);
    // mkpath creates any missing parent folders of the chosen file and also succeeds when they
    // already exist.
    if (!QDir().mkpath(target.absolutePath())) throw std::runtime_error("Cannot create temp directory");
    writeFile(target.absoluteFilePath(), info.data);
}

} // namespace viewer
