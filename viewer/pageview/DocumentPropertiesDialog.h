#pragma once

// The document properties dialog: description, revision and advanced groups, each a caption and
// a value per row. Texts from the document are shown as plain text.

#include "viewer/base/DocumentSource.h"

#include <QDialog>

class QFormLayout;
class QLabel;

namespace viewer {

class DesktopServices;

class DocumentPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    DocumentPropertiesDialog(DocumentSource& document, int currentPage, DesktopServices* desktop,
                             QWidget* parent = nullptr);

    // The value label of a row, by its name (lbFile, lbTitle, ... lbPageSize).
    QLabel* value(const QString& name) const;

    // "1.5 KB (1,536 字节)": the size text, then the byte count grouped as the user's locale does.
    static QString fileSizeText(qint64 bytes, const QLocale& locale);
    // A date as the short date of the locale, with the time when it is not midnight; empty for
    // an invalid date.
    static QString dateText(const QDateTime& date, const QLocale& locale);
    // A page of width x height PDF units as "8.5 x 11 英寸".
    static QString pageSizeText(const QSizeF& size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* addRow(QFormLayout* form, const QString& name, const QString& caption, const QString& text);

    DesktopServices* m_desktop;
    QString m_folder;
    QLabel* m_location = nullptr;
};

} // namespace viewer
