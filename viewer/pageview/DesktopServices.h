// Everything the program asks of the desktop: opening addresses, showing a file in the file
// manager, choosing files and folders. One injected object, so tests can see what would be opened.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace viewer {

// The filter of a dialog that offers every file. "*.*" would hide names without a dot here.
inline QString allFilesFilter() {
    return QStringLiteral("*");
}

class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    virtual bool openUrl(const QUrl& url) = 0;
    // Shows the file selected in a file-manager window.
    virtual bool revealFile(const QString& path) = 0;
    // Empty when the user cancels. filter in Qt's form: "PDF 文档 (*.pdf)".
    virtual QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& filter) = 0;
    virtual QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& preset,
                                   const QString& filter) = 0;
    virtual QString chooseFolder(QWidget* parent, const QString& caption) = 0;
    // A save dialog that gives a name without an extension the default suffix ("pdf") before it
    // asks whether to replace an existing file. The base asks chooseSaveFile and adds the suffix.
    virtual QString chooseSaveFileWithSuffix(QWidget* parent, const QString& caption, const QString& preset,
                                             const QString& filter, const QString& defaultSuffix);
    // A save dialog over several file types ("XFD Files (*.xfd)"): chosenFilter is the index of
    // the filter shown first and, after OK, of the one the user chose; a name typed without an
    // extension gets that filter's suffix. The base asks chooseSaveFile and keeps the first choice.
    virtual QString chooseSaveFileOfType(QWidget* parent, const QString& caption, const QString& preset,
                                         const QStringList& filters, int& chosenFilter);
};

// The real desktop: the default browser, the freedesktop file manager over D-Bus (the folder is
// opened when no file manager answers), Qt's file dialogs.
class SystemDesktopServices : public DesktopServices {
public:
    bool openUrl(const QUrl& url) override;
    bool revealFile(const QString& path) override;
    QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& filter) override;
    QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& preset,
                           const QString& filter) override;
    QString chooseFolder(QWidget* parent, const QString& caption) override;
    QString chooseSaveFileWithSuffix(QWidget* parent, const QString& caption, const QString& preset,
                                     const QString& filter, const QString& defaultSuffix) override;
    QString chooseSaveFileOfType(QWidget* parent, const QString& caption, const QString& preset,
                                 const QStringList& filters, int& chosenFilter) override;
};

// The name with ".suffix" added when its last component has no extension.
QString withDefaultSuffix(const QString& path, const QString& suffix);
// The first extension a filter offers: "xfd" for "XFD Files (*.xfd)"; empty for "*" or none.
QString filterSuffix(const QString& filter);

} // namespace viewer
