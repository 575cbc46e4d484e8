// What the program says about itself: its name and version (written as the producer of the
// documents it saves), and where it finds the data files it ships with.
#pragma once

#include <QString>
#include <QStringList>

namespace app {

// The version of this build, "1.0.0".
QString programVersion();
// The producer written into saved documents: the program's name and version.
QString producerText();
// Where data files are looked for, in order: the program's own folder, the data folder of an
// installed tree beside it (../share/calvarix-manual), then the data folder under the prefix it
// was built for (<prefix>/share/calvarix-manual).
QStringList programDataFolders();
// The first of the folders that holds a file of that name; empty when none does.
QString programDataFile(const QString& name, const QStringList& folders = programDataFolders());

} // namespace app
