#include "viewer/pageview/DesktopServices.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>

namespace viewer {

bool SystemDesktopServices::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool SystemDesktopServices::revealFile(const QString& path) {
    const QUrl fileUrl = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"),
                               QStringLiteral("/org/freedesktop/FileManager1"),
                               QStringLiteral("org.freedesktop.FileManager1"), bus);
        if (manager.isValid()) {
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

} // namespace viewer
