// Where the reader finds the data files it ships with (the picture shown while a page is drawn):
// beside the program, as in the folder the pricing program ships, else in the data folder of an
// installed tree (<prefix>/share/calvarix-manual beside <prefix>/bin), found from the program's
// own folder so that the tree runs wherever it is copied.
#pragma once

#include <QString>
#include <QStringList>

namespace app {

// The folders looked in, in order, for a program in programFolder.
QStringList dataFolders(const QString& programFolder);

// The path of the first file called `name` in dataFolders(programFolder); `name` itself (the
// current folder) when none has it.
QString dataFilePath(const QString& name, const QString& programFolder);

// The same for this program.
QString dataFilePath(const QString& name);

} // namespace app
