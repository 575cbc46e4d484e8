#include "app/ProgramInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace app {

QString programVersion() {
    return QStringLiteral(CALV_VERSION);
}

QString producerText() {
    return QStringLiteral("Calvarix Manual Reader ") + programVersion();
}

QStringList programDataFolders() {
    const QString program = QCoreApplication::applicationDirPath();
    // An installed tree finds its data relative to the program wherever it was copied; the
    // folder under the prefix it was built for comes last.
    return {program, QDir::cleanPath(program + QLatin1Char('/') + QStringLiteral(CALV_DATA_DIR_FROM_PROGRAM)),
            QStringLiteral(CALV_INSTALL_DATA_DIR)};
}

QString programDataFile(const QString& name, const QStringList& folders) {
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        const QFileInfo file(QDir(folder).filePath(name));
        if (file.isFile()) return file.absoluteFilePath();
    }
    return {};
}

} // namespace app
