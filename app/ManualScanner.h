// Finding the manual: the PDF files in the program's folder and the newest of them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace app {

// Full paths of the PDF files in the folder (hidden ones too; directories never), sorted by
// name without regard to case. folder may end with a separator or not.
QStringList scanManuals(const QString& folder);

// Date and time of a file as days since 1899-12-30: kind 0 creation, 1 last write, 2 last access.
// The time is taken in local time at the two-second resolution of a DOS date and time, so files
// written within the same two-second step compare equal. 0 when the file cannot be read.
double getFileDateTime(const QString& path, int kind);

// Index of the newest entry (the first one among equal times); -1 for an empty list.
int newestManualIndex(
    const QStringList& paths, const std::function<double(const QString&)>& timeOf = [](const QString& path) {
        return getFileDateTime(path, 1);
    });

} // namespace app
