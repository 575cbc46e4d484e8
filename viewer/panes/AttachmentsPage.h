// The attachments page: the files the document carries, sorted by name, each with the desktop's
// icon for its kind; they are opened or saved through the viewer.
#pragma once

#include "viewer/base/DocumentSource.h"
#include "viewer/panes/NavigationPanePage.h"

#include <vector>

class QListWidget;
class QListWidgetItem;
class QMenu;

namespace viewer {

class AttachmentsPage : public NavigationPanePage {
    Q_OBJECT
public:
    AttachmentsPage(PaneHost* host, QWidget* parent);

    bool hasContent() override;
    void documentLoaded() override;
    void documentCleared() override;

    // Reads the document's attachment list again.
    void refreshList();
    bool hasAttachments() const { return !m_entries.empty(); }
    QListWidget* list() const { return m_list; }
    // Index of a row's attachment in the document's attachments().
    int attachmentIndex(int row) const;
    // The hint of a row as plain text, one line per non-empty property.
    QString hintText(int row) const;

    // Commands on the focused attachment; errors go to the host's reportError.
    void openAttachment();
    void saveAttachment();
    void fillPopupMenu(QMenu& menu);

    // "1.5 KB" and the like: the size text of an attachment (empty for 0 or less).
    static QString sizeText(qint64 size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        int index; // in the document's attachments()
        AttachmentEntry entry;
    };
    void runCommand(void (PaneHost::*command)(int));
    void showPopup(const QPoint& position);

    QListWidget* m_list = nullptr;
    std::vector<Row> m_entries; // in shown order
    bool m_read = false;
};

} // namespace viewer
