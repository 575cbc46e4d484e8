/*
 * Finds shipped data files in two candidate folders: the program's own folder, and one derived
 * from it through the relative path CALV_DATA_DIR_FROM_PROGRAM. The first folder holding the file
 * wins.
 */
#include "app/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace app {

QStringList dataFolders(const QString& programFolder) {
    const QDir program(programFolder);
    // cleanPath folds any ".." segments, so both entries are plain absolute paths.
    return {QDir::cleanPath(program.absolutePath()),
            QDir::cleanPath(program.absoluteFilePath(QStringLiteral(CALV_DATA_DIR_FROM_PROGRAM)))};
}

QString dataFilePath(const QString& name, const QString& programFolder) {
    for (const QString& folder : dataFolders(programFolder)) {
        const QFileInfo file(QDir(folder).filePath(name));
        // isFile skips a directory that happens to carry the name.
        if (file.isFile()) return file.filePath();
    }
    // The bare name is then resolved against the current directory by whoever opens it.
    return name;
}

QString dataFilePath(const QString& name) {
    return dataFilePath(name, QCoreApplication::applicationDirPath());
}

} // namespace app
