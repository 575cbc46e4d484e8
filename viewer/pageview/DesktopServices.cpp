/*
 * Implements the desktop services over Qt and D-Bus, plus two name helpers for the save choosers.
 * The base class's suffix-aware save methods go through the virtual chooseSaveFile and then add
 * the suffix with withDefaultSuffix, so a test double needs only the plain chooser. The system
 * class overrides both with Qt's own QFileDialog, which applies the default suffix itself before
 * its overwrite question. filterSuffix supplies the suffix for a filter string, and each save path
 * passes its result through withDefaultSuffix once more.
 */
#include "viewer/pageview/DesktopServices.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace viewer {

bool SystemDesktopServices::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool SystemDesktopServices::revealFile(const QString& path) {
    // Made absolute first, since both the file manager call and the folder fallback need a full
    // path.
    const QUrl fileUrl = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"),
                               QStringLiteral("/org/freedesktop/FileManager1"),
                               QStringLiteral("org.freedesktop.FileManager1"), bus);
        if (manager.isValid()) {
            // ShowItems takes a list of URIs and a startup id, here empty. Only a real reply
            // message counts as success, so an error reply falls through to opening the folder.
            QDBusMessage reply = manager.call(QStringLiteral("ShowItems"),
                                              QStringList{fileUrl.toString(QUrl::FullyEncoded)}, QString());
            if (reply.type() == QDBusMessage::ReplyMessage) return true;
        }
    }
    // No file manager on the bus: open the folder instead.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

QString SystemDesktopServices::chooseOpenFile(QWidget* parent, const QString& caption,
                                              const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString SystemDesktopServices::chooseSaveFile(QWidget* parent, const QString& caption, const QString& preset,
                                              const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, preset, filter);
}

QString SystemDesktopServices::chooseFolder(QWidget* parent, const QString& caption) {
    return QFileDialog::getExistingDirectory(parent, caption);
}

QString withDefaultSuffix(const QString& path, const QString& suffix) {
    // The path is returned unchanged when it is empty (a cancelled dialog stays empty), when there
    // is no suffix to add, or when the file name already has an extension. For example, "report"
    // with "pdf" gives "report.pdf", while "report.txt" stays as it is.
    if (path.isEmpty() || suffix.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return path + QLatin1Char('.') + suffix;
}

QString DesktopServices::chooseSaveFileWithSuffix(QWidget* parent, const QString& caption,
                                                  const QString& preset, const QString& filter,
                                                  const QString& defaultSuffix) {
    return withDefaultSuffix(chooseSaveFile(parent, caption, preset, filter), defaultSuffix);
}

QString filterSuffix(const QString& filter) {
    // Captures the letters, digits and underscores after the first "*." that is followed by one.
    // "Images (*.png *.jpg)" gives "png", while "*" and "*.*" give no match and an empty suffix.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString DesktopServices::chooseSaveFileOfType(QWidget* parent, const QString& caption, const QString& preset,
                                              const QStringList& filters, int& chosenFilter) {
    // Clamps the index into the list. With an empty list it becomes 0, and filters.value(0) is
    // then an empty string, so no suffix is added. The plain chooser cannot report which filter
    // the user picked, so chosenFilter keeps this value.
    chosenFilter = std::clamp(chosenFilter, 0, std::max(0, int(filters.size()) - 1));
    return withDefaultSuffix(chooseSaveFile(parent, caption, preset, filters.join(QStringLiteral(";;"))),
                             filterSuffix(filters.value(chosenFilter)));
}

QString SystemDesktopServices::chooseSaveFileOfType(QWidget* parent, const QString& caption,
                                                    const QString& preset, const QStringList& filters,
                                                    int& chosenFilter) {
    chosenFilter = std::clamp(chosenFilter, 0, std::max(0, int(filters.size()) - 1));
    QFileDialog dialog(parent, caption, preset);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setNameFilters(filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog is forced, as in chooseSaveFileWithSuffix, so the suffix set here and
    // changed below is the one applied before the overwrite question.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.value(chosenFilter));
    // The suffix follows the chosen type, so that the overwrite question names the file that
    // will really be written.
    dialog.setDefaultSuffix(filterSuffix(filters.value(chosenFilter)));
    // Each filter the user picks replaces the default suffix, so "notes" typed under "XFD Files
    // (*.xfd)" becomes notes.xfd.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(filterSuffix(filter)); });
    if (dialog.exec() != QDialog::Accepted) return {};
    // indexOf gives -1 when the selected filter text is not in the list; the index given on entry
    // then stays.
    const int chosen = int(filters.indexOf(dialog.selectedNameFilter()));
    if (chosen >= 0) chosenFilter = chosen;
    // value(0) is empty when nothing was selected. The suffix of the final filter is added once
    // more for a name that still has none.
    return withDefaultSuffix(dialog.selectedFiles().value(0), filterSuffix(filters.value(chosenFilter)));
}

QString SystemDesktopServices::chooseSaveFileWithSuffix(QWidget* parent, const QString& caption,
                                                        const QString& preset, const QString& filter,
                                                        const QString& defaultSuffix) {
    // Qt's own dialog adds the default suffix to the typed name before its overwrite question, so
    // the question is asked about the file that will really be written.
    QFileDialog dialog(parent, caption, preset, filter);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted) return {};
    return withDefaultSuffix(dialog.selectedFiles().value(0), defaultSuffix);
}

} // namespace viewer
